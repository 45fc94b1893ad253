/*
 * Drives the console through its text output and input protocols and the far end of its line, to
 * give the benchmarks repeatable work. Page and bulk text comes from TextLine, so a run sends the
 * same characters every time. The drawing functions return the characters of content they put out,
 * which callers can set against the bytes on the wire. None of them drains the line; a caller that
 * measures the line does that itself. Output statuses are ignored, so the counts tell what was
 * offered.
 */
#include "bench/workloads.h"

#include "include/uefi/simple_text_out.h"

namespace bench {

namespace {

constexpr size_t kColourRun = 10;
// At most ten, since RedrawMenu numbers each item with a single digit.
constexpr size_t kMenuItems = 10;
constexpr size_t kMenuItemColumn = 4;
constexpr size_t kMenuFirstRow = 3;
// One character time at 115200 baud, 8N1, is 86.8 us; a key every 2 ms.
constexpr uint64_t kKeyIntervalNs = 2'000'000;

EFI_STATUS Put(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out, const std::u16string& text) {
  // OutputString takes a non-const, null-terminated CHAR16 string; c_str supplies the terminator.
  return out->OutputString(out, const_cast<CHAR16*>(reinterpret_cast<const CHAR16*>(text.c_str())));
}

}  // namespace

std::u16string TextLine(size_t index) {
  std::u16string line;
  for (size_t column = 0; column < kColumns; ++column) {
    line += static_cast<char16_t>(u'!' + (index * 7 + column) % 94);
  }
  return line;
}

void WriteLines(ConsoleStack& stack, size_t lines, uint64_t work_ns) {
  for (size_t i = 0; i < lines; ++i) {
    Put(stack.Output(), TextLine(i) + u"\r\n");
    if (work_ns != 0) stack.Platform().AdvanceTime(work_ns);
  }
}

size_t WriteShape(ConsoleStack& stack, OutputShape shape, size_t lines) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = stack.Output();
  size_t written = 0;
  for (size_t i = 0; i < lines; ++i) {
    std::u16string line = TextLine(i);
    if (shape == OutputShape::Lines40) line.resize(kColumns / 2);
    line += u"\r\n";
    // Counts CR and LF too: 82 a line for Lines80 and CharPerCall, 42 for Lines40.
    written += line.size();
    if (shape != OutputShape::CharPerCall) {
      Put(out, line);
      continue;
    }
    for (char16_t c : line) Put(out, std::u16string(1, c));
  }
  return written;
}

size_t WriteThreeColourPage(ConsoleStack& stack) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = stack.Output();
  // Set before the clear, because ClearScreen fills the screen with the current background.
  out->SetAttribute(out, EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK));
  out->ClearScreen(out);
  for (size_t row = 0; row < kRows; ++row) {
    const bool title = row == 0, help = row + 1 == kRows;
    out->SetAttribute(out, title  ? EFI_TEXT_ATTR(EFI_WHITE, EFI_BLUE)
                           : help ? EFI_TEXT_ATTR(EFI_BLACK, EFI_CYAN)
                                  : EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK));
    // Rows are placed by cursor position, with no line breaks, so the page does not depend on
    // where a full row leaves the cursor.
    out->SetCursorPosition(out, 0, row);
    // The bottom row stops short of its last cell, so that nothing scrolls.
    std::u16string line = TextLine(row);
    if (help) line.pop_back();
    Put(out, line);
  }
  out->SetAttribute(out, EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK));
  // 25 * 80 - 1 = 1999, for the cell left out of the bottom row.
  return kRows * kColumns - 1;
}

void Repaint(ConsoleStack& stack) {
  constexpr char kCtrlR = 0x12;
  stack.Line().Send(std::string(1, kCtrlR));
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* in = stack.Input();
  EFI_INPUT_KEY key{};
  // The read is made for its polling, which lets the driver take in the Ctrl-R; its status and key
  // are not needed.
  in->ReadKeyStroke(in, &key);
}

size_t WritePage(ConsoleStack& stack) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = stack.Output();
  out->ClearScreen(out);
  for (size_t row = 0; row < kRows; ++row) Put(out, row + 1 < kRows ? TextLine(row) + u"\r\n" : TextLine(row));
  return kRows * kColumns;
}

size_t WriteColouredPage(ConsoleStack& stack) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = stack.Output();
  out->ClearScreen(out);
  size_t colour = 0;
  for (size_t row = 0; row < kRows; ++row) {
    const std::u16string line = TextLine(row);
    for (size_t at = 0; at < kColumns; at += kColourRun) {
      // Alternates between 7 (light gray) and 7 - 5 = 2 (green). A row has 8 runs, an even number,
      // so every row starts in light gray.
      out->SetAttribute(out, EFI_TEXT_ATTR(EFI_LIGHTGRAY - colour % 2 * 5, EFI_BLACK));
      colour++;
      Put(out, line.substr(at, kColourRun));
    }
    if (row + 1 < kRows) Put(out, u"\r\n");
  }
  out->SetAttribute(out, EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK));
  return kRows * kColumns;
}

// Counts only text, not cursor moves, colours or the clear: 17 for the title, 10 * 26 for the
// items and 41 for the help line make 318. A selected value of 10 or more highlights nothing.
size_t RedrawMenu(ConsoleStack& stack, size_t selected, bool clear) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = stack.Output();
  size_t content = 0;
  auto text = [&](const std::u16string& s) {
    Put(out, s);
    content += s.size();
  };
  out->SetAttribute(out, EFI_TEXT_ATTR(EFI_WHITE, EFI_BLUE));
  if (clear) out->ClearScreen(out);
  out->SetCursorPosition(out, 30, 1);
  text(u"Boot Manager Menu");
  for (size_t item = 0; item < kMenuItems; ++item) {
    out->SetCursorPosition(out, kMenuItemColumn, kMenuFirstRow + item);
    out->SetAttribute(out, item == selected ? EFI_TEXT_ATTR(EFI_BLACK, EFI_LIGHTGRAY)
                                            : EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLUE));
    text(u"Boot option " + std::u16string(1, static_cast<char16_t>(u'0' + item)) + u": UEFI device");
  }
  out->SetAttribute(out, EFI_TEXT_ATTR(EFI_WHITE, EFI_BLUE));
  out->SetCursorPosition(out, 0, kRows - 1);
  text(u"Up/Down: select   Enter: boot   Esc: exit");
  return content;
}

size_t TypeKeys(ConsoleStack& stack, size_t keys) {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* in = stack.Input();
  size_t read = 0;
  for (size_t i = 0; i < keys; ++i) {
    stack.Line().Send(std::string(1, static_cast<char>('a' + i % 26)));
    EFI_INPUT_KEY key{};
    // A key counts only if this one poll returns it; there is no retry.
    if (in->ReadKeyStroke(in, &key) == EFI_SUCCESS) read++;
    // Leaves about 23 character times at 115200 baud before the next key, so keys do not pile up
    // on the line.
    stack.Platform().AdvanceTime(kKeyIntervalNs);
  }
  return read;
}

}  // namespace bench
