// The output targets' scenario: UCS-2 strings and the other text output members in
// any order and with any arguments, on one or two terminals of any type, mode and
// plain-text setting, with the port refusing bytes on the way.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/fuzz/harness/fuzz_choices.h"

namespace fuzz_output {

using fuzz::FuzzInput;
using fuzz::FuzzMachine;
using fuzz::Terminal;
using fuzz::TerminalSite;

constexpr uint8_t kCtrlR = 0x12;
constexpr UINT32 kSettableControl = EFI_SERIAL_DATA_TERMINAL_READY | EFI_SERIAL_REQUEST_TO_SEND |
                                    EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE | EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE |
                                    EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE;

// Characters with a meaning of their own somewhere: controls the output core acts
// on, the box-drawing, block, arrow and geometric glyphs the translation tables
// know, Latin-1, and values UCS-2 does not give a character.
constexpr CHAR16 kChars[] = {
    0x0000, 0x0008, 0x000A, 0x000D, 0x0007, 0x001B, 0x0020, 0x0041, 0x007F, 0x0080, 0x00A0, 0x00E9,
    0x00FF, 0x2190, 0x2191, 0x2192, 0x2193, 0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C,
    0x2524, 0x252C, 0x2534, 0x253C, 0x2550, 0x2551, 0x2554, 0x255D, 0x256C, 0x2580, 0x2584, 0x2588,
    0x2591, 0x25A0, 0x25B2, 0x25BA, 0x25BC, 0x25C4, 0xD800, 0xDC00, 0xFFFD, 0xFFFF,
};

constexpr UINTN kAnyValue = 0xFF;

// A cursor coordinate or mode number: near the edges of the 80x25 and 100x31
// screens, or anything.
inline UINTN PickCoordinate(FuzzInput& in) {
  const uint8_t pick = in.U8();
  if (pick == kAnyValue) return static_cast<UINTN>(in.U64());
  return pick % 128;
}

inline std::vector<CHAR16> PickString(FuzzInput& in) {
  const size_t length = in.U8() % 96;
  std::vector<CHAR16> text;
  for (size_t i = 0; i < length && !in.Done(); ++i) {
    const uint8_t pick = in.U8();
    if (pick < 0x80) {
      text.push_back(pick);  // printable ASCII and C0 controls, the common case
    } else if (pick < 0xF0) {
      text.push_back(in.Pick(kChars));
    } else {
      text.push_back(in.U16());
    }
  }
  text.push_back(0);
  return text;
}

class Scenario {
 public:
  // With repaint set, the far end asks for a repaint once everything else ran.
  Scenario(FuzzMachine& m, FuzzInput& in, bool repaint) : m_(m), in_(in), repaint_(repaint) {}

  void Run() {
    host::SetupVariable setup;
    for (auto& port : setup.ports) port.redirection = 0;
    const bool two = in_.Bool();
    for (size_t i = 0; i < (two ? 2u : 1u); ++i) {
      std::optional<Terminal> t = fuzz::StartTerminal(m_, in_, setup, sites_[count_]);
      if (t) terminals_[count_++] = *t;
    }
    if (count_ == 0) return;
    while (!in_.Done()) Step();
    for (Terminal& t : terminals_) SetSoftwareLoopback(t.serial_io, false);
    if (repaint_) Repaint(count_ - 1);
  }

 private:
  void Step() {
    const size_t which = count_ > 1 ? in_.U8() % count_ : 0;
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = terminals_[which].output;
    switch (in_.U8() % 15) {
      case 0:
      case 1:
      case 2:
      case 3: {
        std::vector<CHAR16> text = PickString(in_);
        out->OutputString(out, text.data());
        break;
      }
      case 4: {
        std::vector<CHAR16> text = PickString(in_);
        out->TestString(out, text.data());
        break;
      }
      case 5: {
        UINTN columns = 0;
        UINTN rows = 0;
        out->QueryMode(out, PickCoordinate(in_), &columns, &rows);
        break;
      }
      case 6:
        out->SetMode(out, PickCoordinate(in_));
        break;
      case 7:
      case 8: {
        const uint8_t pick = in_.U8();
        out->SetAttribute(out, pick == kAnyValue ? static_cast<UINTN>(in_.U64()) : pick);
        break;
      }
      case 9:
        out->ClearScreen(out);
        break;
      case 10:
      case 11: {
        const UINTN column = PickCoordinate(in_);
        out->SetCursorPosition(out, column, PickCoordinate(in_));
        break;
      }
      case 12:
        out->EnableCursor(out, in_.Bool());
        break;
      case 13:
        out->Reset(out, in_.Bool());
        break;
      default:
        PortTrouble(which);
        break;
    }
  }

  // The far end types Ctrl-R and the firmware polls for a key.
  void Repaint(size_t which) {
    fuzz::SendFromFarEnd(m_, sites_[which], {kCtrlR}, 0);
    Terminal& t = terminals_[which];
    EFI_INPUT_KEY key{};
    t.input->ReadKeyStroke(t.input, &key);
  }

  // The port turns software loopback on or off: while on, it takes what fits in
  // its receive FIFO and refuses the rest, so the output members see a port that
  // fails part-way through a string (a stalled transmitter does the same, but only
  // after a tenth of a second of polling).
  void PortTrouble(size_t which) {
    SetSoftwareLoopback(terminals_[which].serial_io, in_.Bool());
  }

  static void SetSoftwareLoopback(EFI_SERIAL_IO_PROTOCOL* io, bool on) {
    if (io == nullptr) return;
    UINT32 control = 0;
    io->GetControl(io, &control);
    control &= kSettableControl & ~EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE;
    io->SetControl(io, control | (on ? EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE : 0));
  }

  FuzzMachine& m_;
  FuzzInput& in_;
  bool repaint_;
  TerminalSite sites_[2];
  Terminal terminals_[2];
  size_t count_ = 0;
};

}  // namespace fuzz_output
