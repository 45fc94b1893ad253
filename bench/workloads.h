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

// A full screen of text: cleared, then 25 rows of 80 characters (the last one
// without a line break, so nothing scrolls). Returns the characters of content.
size_t WritePage(ConsoleStack& stack);
// The same page with the foreground colour changed before every 10 characters.
size_t WriteColouredPage(ConsoleStack& stack);
// A setup-browser style menu drawn again: title, ten items placed by cursor
// position with the selected one highlighted, a help line.
size_t RedrawMenu(ConsoleStack& stack, size_t selected);

// The far end types `keys` plain ASCII keys, one at a time; each is read through
// ReadKeyStroke. Returns the keys read.
size_t TypeKeys(ConsoleStack& stack, size_t keys);

}  // namespace bench
