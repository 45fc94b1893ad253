// Bytes arriving on a terminal's line, in chunks and at times the input chooses (so
// that escape sequences straddle the one-second timeout and UTF-8 characters
// arrive split), read through every input protocol while key notifications come and
// go. One or two terminals, on Super I/O ports with any terminal type, either
// escape root and a spread of key-set masks, or on a debug agent's port.
//
// Ctrl-R is kept off the line here (it arrives as Ctrl-S): a repaint draws every
// cell of every screen and costs thousands of times what a key costs, and the
// repaint target drives it. A VT-UTF8 terminal decodes overlong forms as they come
// (C0 92 and E0 80 92 are Ctrl-R too), so the continuation byte 92 becomes 93.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/fuzz/harness/fuzz_choices.h"

namespace {

constexpr uint8_t kCtrlR = 0x12;
constexpr uint8_t kCtrlS = 0x13;
constexpr uint8_t kCtrlRContinuation = 0x80 | kCtrlR;
constexpr uint8_t kCtrlSContinuation = 0x80 | kCtrlS;

using fuzz::FuzzInput;
using fuzz::FuzzMachine;
using fuzz::Terminal;
using fuzz::TerminalSite;

EFI_STATUS EFIAPI CountKey(EFI_KEY_DATA*) { return EFI_SUCCESS; }

// Keys worth registering for: those the decoder makes, and anything.
constexpr UINT16 kScans[] = {SCAN_NULL, SCAN_UP, SCAN_HOME, SCAN_DELETE, SCAN_F1, SCAN_F10, SCAN_F12, SCAN_ESC};
constexpr CHAR16 kChars[] = {0, u'a', u'R', u'r', 0x08, 0x0D, 0x12, 0x1B, 0x7F, 0xE9, 0x20AC};

EFI_KEY_DATA PickKeyData(FuzzInput& in) {
  EFI_KEY_DATA key{};
  const uint8_t how = in.U8();
  key.Key.ScanCode = (how & 1) ? in.U16() : in.Pick(kScans);
  key.Key.UnicodeChar = (how & 2) ? in.U16() : in.Pick(kChars);
  if (how & 4) key.KeyState.KeyShiftState = in.U32();
  if (how & 8) key.KeyState.KeyToggleState = in.U8();
  return key;
}

struct Registration {
  EFI_HANDLE handle;
  bool through_ex;  // else through the key-position protocol
  bool live;
};

class Scenario {
 public:
  Scenario(FuzzMachine& m, FuzzInput& in) : m_(m), in_(in) {}

  void Run() {
    host::SetupVariable setup;
    setup.size = host::SetupVariable::kDefaultSize;
    for (auto& port : setup.ports) port.redirection = 0;  // only the ports picked below
    const bool two = in_.Bool();
    for (size_t i = 0; i < (two ? 2u : 1u); ++i) {
      std::optional<Terminal> t = fuzz::StartTerminal(m_, in_, setup, sites_[count_]);
      if (!t) continue;
      terminals_[count_++] = *t;
    }
    if (count_ == 0) return;
    while (!in_.Done()) Step();
    for (Registration& r : registrations_) {
      if (r.live) Unregister(r);
    }
  }

 private:
  void Step() {
    const size_t which = count_ > 1 ? in_.U8() % count_ : 0;
    Terminal& t = terminals_[which];
    switch (in_.U8() % 12) {
      case 0:
      case 1: {  // the far end types
        const uint64_t gap = fuzz::PickGapNs(in_);
        std::vector<uint8_t> bytes = in_.Bytes(24);
        std::replace(bytes.begin(), bytes.end(), kCtrlR, kCtrlS);
        std::replace(bytes.begin(), bytes.end(), kCtrlRContinuation, kCtrlSContinuation);
        fuzz::SendFromFarEnd(m_, sites_[which], bytes, gap);
        break;
      }
      case 2:
        m_.platform().AdvanceTime(fuzz::PickGapNs(in_));
        break;
      case 3: {
        EFI_INPUT_KEY key{};
        t.input->ReadKeyStroke(t.input, &key);
        break;
      }
      case 4: {
        EFI_KEY_DATA key{};
        t.input_ex->ReadKeyStrokeEx(t.input_ex, &key);
        break;
      }
      case 5: {
        KEY_POSITION_DATA key{};
        t.key_position->ReadKeyStrokeEx(t.key_position, &key);
        break;
      }
      case 6: {
        const EFI_EVENT events[] = {t.input->WaitForKey, t.input_ex->WaitForKeyEx, t.key_position->WaitForKeyEx};
        m_.bs()->CheckEvent(in_.Pick(events));
        break;
      }
      case 7:
        Register(t);
        break;
      case 8:
        if (!registrations_.empty()) Unregister(registrations_[in_.U8() % registrations_.size()]);
        break;
      case 9: {
        const BOOLEAN extended = in_.Bool();
        switch (in_.U8() % 3) {
          case 0: t.input->Reset(t.input, extended); break;
          case 1: t.input_ex->Reset(t.input_ex, extended); break;
          default: t.key_position->Reset(t.key_position, extended); break;
        }
        break;
      }
      case 10: {
        EFI_KEY_TOGGLE_STATE state = in_.U8();
        if (in_.Bool()) {
          t.input_ex->SetState(t.input_ex, &state);
        } else {
          t.key_position->SetState(t.key_position, &state);
        }
        break;
      }
      default: {  // the firmware waits for a key as the boot manager does, polling
        for (int i = 0; i < 4 && m_.bs()->CheckEvent(t.input->WaitForKey) != EFI_SUCCESS; ++i) {
          m_.platform().AdvanceTime(10 * fuzz::kMs);
        }
        break;
      }
    }
  }

  void Register(Terminal& t) {
    EFI_KEY_DATA key = PickKeyData(in_);
    EFI_HANDLE handle = nullptr;
    const bool through_ex = in_.Bool();
    const EFI_STATUS status = through_ex
                                  ? t.input_ex->RegisterKeyNotify(t.input_ex, &key, CountKey, &handle)
                                  : t.key_position->RegisterKeyNotify(t.key_position, &key, CountKey, &handle);
    if (status != EFI_SUCCESS) return;
    // A registration equal to a live one gives the same handle back.
    for (const Registration& r : registrations_) {
      if (r.live && r.handle == handle) return;
    }
    registrations_.push_back({handle, through_ex, true});
    terminal_of_.push_back(&t);
  }

  // A handle given once may be handed back again after it was unregistered: the
  // protocol must turn it away, whatever registrations were made since.
  void Unregister(Registration& r) {
    Terminal& t = *terminal_of_[static_cast<size_t>(&r - registrations_.data())];
    const EFI_STATUS status = r.through_ex ? t.input_ex->UnregisterKeyNotify(t.input_ex, r.handle)
                                           : t.key_position->UnregisterKeyNotify(t.key_position, r.handle);
    if (!r.live && status == EFI_SUCCESS) {
      std::fprintf(stderr, "fuzz harness: an unregistered key-notification handle was accepted again\n");
      std::abort();
    }
    r.live = false;
  }

  FuzzMachine& m_;
  FuzzInput& in_;
  TerminalSite sites_[2];
  Terminal terminals_[2];
  size_t count_ = 0;
  std::vector<Registration> registrations_;
  std::vector<Terminal*> terminal_of_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  fuzz::Run([&](FuzzMachine& m) { Scenario(m, in).Run(); });
  return 0;
}
