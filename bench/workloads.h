// What the benchmarks have the console do, as firmware would: bulk text a line at
// a time, full pages (plain and with a colour change every 10 characters), a menu
// redraw, and keys typed at the far end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/console_stack.h"

namespace bench {

inline constexpr size_t kColumns = 80;
inline constexpr size_t kRows = 25;
// One line of bulk output: 80 characters and CR LF.
inline constexpr size_t kLineBytes = kColumns + 2;

// A line of 80 printable ASCII characters, different for each index.
std::u16string TextLine(size_t index);

// Bulk output: `lines` lines through OutputString, the caller working `work_ns` of
// virtual time after each.
void WriteLines(ConsoleStack& stack, size_t lines, uint64_t work_ns);

// The shapes output comes in, for the instruction counts: lines of 80 or 40
// characters with CR LF, each line in one OutputString call, or one character per
// call. Each writes `lines` lines and returns the characters written.
enum class OutputShape { Lines80, Lines40, CharPerCall };
size_t WriteShape(ConsoleStack& stack, OutputShape shape, size_t lines);

// A full screen of text: cleared, then 25 rows of 80 characters (the last one
// without a line break, so nothing scrolls). Returns the characters of content.
size_t WritePage(ConsoleStack& stack);
// The same page with the foreground colour changed before every 10 characters.
size_t WriteColouredPage(ConsoleStack& stack);
// A full screen in three colours, as a setup page is: a title row, 23 rows of text
// and a help row, each in its own colours.
size_t WriteThreeColourPage(ConsoleStack& stack);
// A setup-browser style menu drawn again: title, ten items placed by cursor
// position with the selected one highlighted, a help line. The screen is cleared
// first unless told not to, as a browser that draws over its own screen does not.
size_t RedrawMenu(ConsoleStack& stack, size_t selected, bool clear = true);

// The far end types Ctrl-R and the firmware polls for a key: every terminal is
// painted again from the shadow screen.
void Repaint(ConsoleStack& stack);

// The far end types `keys` plain ASCII keys, one at a time; each is read through
// ReadKeyStroke. Returns the keys read.
size_t TypeKeys(ConsoleStack& stack, size_t keys);

}  // namespace bench
