// The output targets' scenario: UCS-2 strings and the other text output members in
// any order and with any arguments, on one or two terminals of any type, mode and
// plain-text setting, with the port refusing bytes on the way.
//
// The far end's screen is checked against the shadow screen and Mode
// (screen_check.h). After a repaint, each terminal's far end, rendered from the
// bytes of the repaint, must show the shadow in that terminal's mode, the
// backgrounds of its blank cells included. Without one,
// the far end rendered from every byte the terminal sent must show it where the
// bytes alone decide the picture: one terminal, in its first mode, sent only
// printable ASCII, carriage returns, line feeds and backspaces that neither wrap at
// the last column nor step back over the first, with the port taking every byte.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "tests/fuzz/harness/fuzz_choices.h"
#include "tests/fuzz/text_output/screen_check.h"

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
    for (size_t port = 0; port < fuzz::kPortCount; ++port) sent_before_[port] = m_.Line(port).Received().size();
    const bool two = in_.Bool();
    for (size_t i = 0; i < (two ? 2u : 1u); ++i) {
      std::optional<Terminal> t = fuzz::StartTerminal(m_, in_, setup, sites_[count_]);
      if (!t) continue;
      initial_attribute_[count_] = t->output->Mode->Attribute;
      terminals_[count_++] = *t;
    }
    if (count_ == 0) return;
    while (!in_.Done()) Step();
    for (Terminal& t : terminals_) SetSoftwareLoopback(t.serial_io, false);
    if (repaint_) {
      // What the terminals sent before is out of the transmitters before the repaint
      // starts, so that the far end's bytes from here on are the repaint's alone.
      m_.platform().AdvanceTime(20 * fuzz::kMs);
      for (size_t i = 0; i < count_; ++i) {
        if (!sites_[i].debugger) sent_before_[sites_[i].port] = m_.Line(sites_[i].port).Received().size();
      }
      Repaint(count_ - 1);
      CheckRepaint();
    } else {
      CheckText();
    }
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
        TrackText(out, text);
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
      case 6: {
        const UINTN mode = PickCoordinate(in_);
        if (out->SetMode(out, mode) == EFI_SUCCESS && mode != 0) other_mode_ = true;
        break;
      }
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
    const bool on = in_.Bool();
    if (on) trouble_ = true;
    SetSoftwareLoopback(terminals_[which].serial_io, on);
  }

  // Whether the string leaves the far end's picture to its bytes alone: printable
  // ASCII, CR, LF and BS, none of them wrapping at the last column (a terminal
  // holds the cursor there until the next character) or backing over the first.
  void TrackText(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out, const std::vector<CHAR16>& text) {
    const INT32 columns = out->Mode->Mode == 0 ? 80 : 100;
    INT32 column = out->Mode->CursorColumn;
    for (CHAR16 c : text) {
      if (c == 0) break;
      if (c == u'\r') {
        column = 0;
      } else if (c == u'\n') {
        continue;
      } else if (c == 0x08 && column > 0) {
        --column;
      } else if (c >= 0x20 && c < 0x7F && column < columns - 1) {
        ++column;
      } else {
        bytes_decide_ = false;
        return;
      }
    }
  }

  // Lets the UARTs send what they hold, then what the far end received since `from`.
  std::string FarEndBytes(size_t port, size_t from) {
    m_.platform().AdvanceTime(20 * fuzz::kMs);
    const std::vector<host::LineByte>& received = m_.Line(port).Received();
    std::string bytes;
    for (size_t i = from; i < received.size(); ++i) bytes.push_back(static_cast<char>(received[i].value));
    return bytes;
  }

  void CheckText() {
    if (count_ != 1 || !bytes_decide_ || trouble_ || other_mode_ || sites_[0].debugger) return;
    const TERMINAL_DEVICE& terminal = *terminals_[0].Record();
    if (terminal.PlainTextOutput != 0 || terminal.SimpleTextOutput.Mode->Mode != 0) return;
    if (!screen_check::Checkable(80, 25, terminal.TerminalType)) return;
    host::RenderedScreen far_end(80, 25, terminal.TerminalType == TerminalTypeVtUtf8);
    far_end.Feed(FarEndBytes(sites_[0].port, sent_before_[sites_[0].port]));
    screen_check::Compare("text output", far_end, terminal, [](int row, int column) { return ShadowAttributeAt(row, column); },
                          initial_attribute_[0], false);
  }

  // Each terminal's far end, rendered from the repaint's bytes in the colours the
  // terminal was left in, shows the shadow in the terminal's mode.
  void CheckRepaint() {
    for (size_t i = 0; i < count_; ++i) {
      if (sites_[i].debugger) continue;
      const TERMINAL_DEVICE& terminal = *terminals_[i].Record();
      if (terminal.PlainTextOutput != 0) continue;
      const EFI_SIMPLE_TEXT_OUTPUT_MODE& mode = *terminal.SimpleTextOutput.Mode;
      const int columns = mode.Mode == 0 ? 80 : 100, rows = mode.Mode == 0 ? 25 : 31;
      if (!screen_check::Checkable(columns, rows, terminal.TerminalType)) continue;
      host::RenderedScreen far_end(columns, rows, terminal.TerminalType == TerminalTypeVtUtf8);
      // The background the clear goes out in: the terminal's own until it is sent one.
      int clear_background = -1;
      if (terminal.TerminalType != TerminalTypeVt100 && (mode.Attribute & 0xFF) != (initial_attribute_[i] & 0xFF)) {
        clear_background = screen_check::kAnsiOfUefi[(mode.Attribute >> 4) & 7];
        char colours[32];
        std::snprintf(colours, sizeof colours, "\x1b[%d;%d;%dm", (mode.Attribute >> 3) & 1,
                      30 + screen_check::kAnsiOfUefi[mode.Attribute & 7],
                      40 + screen_check::kAnsiOfUefi[(mode.Attribute >> 4) & 7]);
        far_end.Feed(colours);
      }
      far_end.Feed(FarEndBytes(sites_[i].port, sent_before_[sites_[i].port]));
      // A cell is shown in the attribute of the last cell before it, in reading
      // order, that recorded one; before any, in the terminal's own.
      std::vector<int> flow(static_cast<size_t>(rows * columns));
      int attribute = mode.Attribute & 0xFF;
      for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
          const UINT8 recorded = ShadowAttributeAt(row, column);
          if (recorded != screen_check::kNoAttribute) attribute = recorded;
          flow[static_cast<size_t>(row * columns + column)] = attribute;
        }
      }
      screen_check::Compare("repaint", far_end, terminal,
                            [&](int row, int column) { return flow[static_cast<size_t>(row * columns + column)]; },
                            initial_attribute_[i], true);
      CheckBlankBackgrounds(far_end, terminal, clear_background);
    }
  }

  // The background of every cell that shows no character, as drawing each cell alone
  // leaves it: a space drawn once an attribute has gone out (one recorded where
  // another is in force) takes that attribute's background; every other such cell
  // (never written, a space before any attribute went out, a control character, the
  // bottom-right cell) keeps the one the clear went out in. A VT100 is sent no
  // colours and keeps its own.
  static void CheckBlankBackgrounds(const host::RenderedScreen& far_end, const TERMINAL_DEVICE& terminal,
                                    int clear_background) {
    const int rows = far_end.Rows(), columns = far_end.Columns();
    UINT32 attribute = static_cast<UINT32>(terminal.SimpleTextOutput.Mode->Attribute);
    bool sent = false;
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        const UINT8 recorded = ShadowAttributeAt(row, column);
        if (recorded != screen_check::kNoAttribute && recorded != attribute) {
          attribute = recorded;
          sent = true;
        }
        const host::RenderedCell cell = far_end.Cell(row, column);
        if (!cell.text.empty() && cell.text != U" ") continue;
        const bool drawn_space = ShadowCharAt(row, column) == u' ' && !(row == rows - 1 && column == columns - 1);
        int expected = clear_background;
        if (terminal.TerminalType != TerminalTypeVt100 && drawn_space && sent) {
          expected = screen_check::kAnsiOfUefi[(attribute >> 4) & 7];
        }
        const int shown = cell.reverse ? cell.foreground : cell.background;
        if (shown != expected) {
          char detail[96];
          std::snprintf(detail, sizeof detail, "a blank shown on background %d, drawn cell by cell on %d; far end ",
                        shown, expected);
          screen_check::Differs("repaint", far_end, row, column, detail + Describe(cell));
        }
      }
    }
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
  int initial_attribute_[2] = {};
  size_t sent_before_[fuzz::kPortCount] = {};
  bool bytes_decide_ = true;
  bool trouble_ = false;
  bool other_mode_ = false;
};

}  // namespace fuzz_output
