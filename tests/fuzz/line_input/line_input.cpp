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
//
// An input whose first byte is kCheckedKeys or above runs the checked scenario
// instead: one terminal (with one of the six documented key sets, or several),
// the far end typing printable characters, lone ESCs and the sequences the escape
// tables know, in any mix, all well within the escape timeout;
// the keys read must be those that an independent model of the tables makes of the
// same characters (key_model.h), the reset sequence included.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/harness/fuzz_choices.h"
#include "tests/fuzz/line_input/key_model.h"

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

constexpr uint8_t kCheckedKeys = 0xF8;

// The checked scenario: what the far end types, and the keys that come of it.
class CheckedKeys {
 public:
  CheckedKeys(FuzzMachine& m, FuzzInput& in) : m_(m), in_(in) {}

  void Run() {
    std::optional<Terminal> t = StartTerminal();
    if (!t) return;
    input_ = t->input;

    const std::u16string typed = Typed();
    const key_model::Decoded expected = key_model::Decode(typed, single_keys_, key_set_);
    try {
      for (size_t at = 0; at < typed.size(); at += kChunk) {
        std::vector<uint8_t> chunk;
        for (size_t i = at; i < typed.size() && i < at + kChunk; ++i) chunk.push_back(static_cast<uint8_t>(typed[i]));
        fuzz::SendFromFarEnd(m_, site_, chunk, 0);
        m_.platform().AdvanceTime(kChunkTimeNs);
        ReadKeys();
      }
      // What is still pending times out, perhaps more than once.
      for (size_t waits = 0; waits <= typed.size(); ++waits) {
        const size_t before = keys_.size();
        m_.platform().AdvanceTime(kPastEscapeTimeoutNs);
        ReadKeys();
        if (keys_.size() == before) break;
      }
    } catch (const host::SystemReset&) {
      if (!expected.reset) Wrong("the machine was reset, which the keys typed do not ask for", typed, expected);
      if (keys_ != expected.keys) Wrong("the keys before the reset differ", typed, expected);
      throw;
    }
    if (expected.reset) Wrong("the reset sequence did not reset the machine", typed, expected);
    if (keys_ != expected.keys) Wrong("the keys differ", typed, expected);
  }

 private:
  static constexpr size_t kChunk = 8;                     // within the receive FIFO
  static constexpr uint64_t kChunkTimeNs = 100'000;       // a chunk arrives well within this
  static constexpr uint64_t kPastEscapeTimeoutNs = 1'100 * fuzz::kMs;

  // A terminal on a Super I/O port with the options the input picks, its key sets
  // among the six the model knows, or on a debug agent's port (no settings entry:
  // the single-character keys and key set 1).
  std::optional<Terminal> StartTerminal() {
    const size_t where = in_.U8() % (fuzz::kPortCount + 1);
    site_.debugger = where == fuzz::kPortCount;
    if (site_.debugger) {
      site_.agent = &m_.AddDebuggerPort();
      m_.bs()->ConnectController(site_.agent->Handle(), nullptr, nullptr, TRUE);
      return m_.TerminalOn(site_.agent->Handle());
    }
    site_.port = where;
    host::SetupVariable setup;
    for (auto& port : setup.ports) port.redirection = 0;
    host::SetupPort& options = setup.ports[site_.port];
    fuzz::PickPortOptions(in_, options);
    options.key_set &= key_model::kAll;
    single_keys_ = options.escape_keys != 0;
    key_set_ = options.key_set;
    m_.StoreSetup(setup);
    m_.Connect(site_.port);
    return m_.TerminalOf(site_.port);
  }

  // Printable characters, lone ESCs and the known sequences, as the input picks them.
  std::u16string Typed() {
    const std::vector<std::u16string>& known = key_model::KnownSequences();
    std::u16string typed;
    while (!in_.Done()) {
      const uint8_t pick = in_.U8();
      switch (pick % 4) {
        case 0:
        case 1:
          typed.push_back(static_cast<char16_t>(0x20 + in_.U8() % 95));
          break;
        case 2:
          typed.push_back(key_model::kEsc);
          break;
        default: {
          const std::u16string& sequence = known[in_.U16() % known.size()];
          // DEL is left out: what a terminal makes of it alone is not the tables' business.
          if (sequence.find(u'\x7f') != std::u16string::npos) break;
          typed.push_back(key_model::kEsc);
          typed += sequence;
          break;
        }
      }
    }
    return typed;
  }

  void ReadKeys() {
    for (;;) {
      EFI_INPUT_KEY key{};
      if (input_->ReadKeyStroke(input_, &key) != EFI_SUCCESS) return;
      keys_.push_back({key.ScanCode, static_cast<char16_t>(key.UnicodeChar)});
    }
  }

  static std::string Show(const std::vector<key_model::Key>& keys) {
    std::string text;
    for (const key_model::Key& k : keys) {
      char item[24];
      std::snprintf(item, sizeof item, k.scan ? " [%02x]" : " %c", k.scan ? k.scan : static_cast<unsigned>(k.c));
      text += item;
    }
    return text;
  }

  [[noreturn]] void Wrong(const char* what, const std::u16string& typed, const key_model::Decoded& expected) {
    std::string shown;
    for (char16_t c : typed) shown += c == key_model::kEsc ? std::string("<ESC>") : std::string(1, static_cast<char>(c));
    std::fprintf(stderr, "line input: %s\n  typed: %s\n  keys: %s\n  model:%s%s\n", what, shown.c_str(),
                 Show(keys_).c_str(), Show(expected.keys).c_str(), expected.reset ? " <reset>" : "");
    std::abort();
  }

  FuzzMachine& m_;
  FuzzInput& in_;
  TerminalSite site_;
  bool single_keys_ = true;
  uint8_t key_set_ = 1;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* input_ = nullptr;
  std::vector<key_model::Key> keys_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] >= kCheckedKeys) {
    FuzzInput in(data + 1, size - 1);
    fuzz::Run([&](FuzzMachine& m) { CheckedKeys(m, in).Run(); });
    return 0;
  }
  FuzzInput in(data, size);
  fuzz::Run([&](FuzzMachine& m) { Scenario(m, in).Run(); });
  return 0;
}
