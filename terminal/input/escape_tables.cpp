// The escape-sequence tables, in the order in which the decoder tries their entries.
// Rows with the same character but different masks give one sequence different keys
// in different key sets (ESC [ 3 ~ is Delete, but Page Up in key set 0x20).
#include "terminal/input/escape_tables.h"

#include "include/records/terminal_device.h"
#include "include/uefi/simple_text_in.h"

namespace {

constexpr CHAR16 kEsc = 0x1B;
constexpr CHAR16 kDel = 0x7F;

// A leaf: the sequence ends here and gives the key with this scan code.
constexpr ESCAPE_ENTRY Key(CHAR16 Match, UINT16 ScanCode, UINT8 Mask = ALL_KEY_SETS) {
  return {Match, nullptr, ScanCode, 0, Mask};
}
// A branch: the sequence goes on in the next table.
constexpr ESCAPE_ENTRY Then(CHAR16 Match, const ESCAPE_ENTRY* Next, UINT8 Mask = ALL_KEY_SETS) {
  return {Match, Next, 0, 0, Mask};
}
constexpr ESCAPE_ENTRY kTableEnd = {0, nullptr, 0, 0, 0};

// Tables of the single entry "~" that ends a sequence such as ESC [ 3 ~, named
// for the characters read before it.
constexpr ESCAPE_ENTRY EscBracket11[] = {Key(u'~', SCAN_F1, 0x30), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket12[] = {Key(u'~', SCAN_F2, 0x30), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket13[] = {Key(u'~', SCAN_F3, 0x30), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket14[] = {Key(u'~', SCAN_F4, 0x30), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket15[] = {Key(u'~', SCAN_F5, 0x34), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket17[] = {Key(u'~', SCAN_F6, 0x36), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket18[] = {Key(u'~', SCAN_F7, 0x36), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket19[] = {Key(u'~', SCAN_F8, 0x36), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket20[] = {Key(u'~', SCAN_F9, 0x36), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket21[] = {Key(u'~', SCAN_F10, 0x36), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket23[] = {Key(u'~', SCAN_F11, 0x36), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket24[] = {Key(u'~', SCAN_F12, 0x36), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket3[] = {Key(u'~', SCAN_DELETE, 0x37), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket4[] = {Key(u'~', SCAN_END, 0x37), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket5[] = {Key(u'~', SCAN_PAGE_UP, 0x37), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket6[] = {Key(u'~', SCAN_PAGE_DOWN, 0x37), kTableEnd};
// The same sequences in key set 0x20.
constexpr ESCAPE_ENTRY EscBracket3Set20[] = {Key(u'~', SCAN_PAGE_UP, 0x20), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket4Set20[] = {Key(u'~', SCAN_DELETE, 0x20), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket5Set20[] = {Key(u'~', SCAN_END, 0x20), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket6Set20[] = {Key(u'~', SCAN_PAGE_DOWN, 0x20), kTableEnd};

// ESC [ 1
constexpr ESCAPE_ENTRY EscBracket1[] = {
    Key(u'~', SCAN_HOME, 0x17),
    Key(u'~', SCAN_INSERT, 0x20),
    Then(u'7', EscBracket17, 0x36),
    Then(u'8', EscBracket18, 0x36),
    Then(u'9', EscBracket19, 0x36),
    Then(u'5', EscBracket15, 0x34),
    Then(u'1', EscBracket11, 0x30),
    Then(u'2', EscBracket12, 0x30),
    Then(u'3', EscBracket13, 0x30),
    Then(u'4', EscBracket14, 0x30),
    kTableEnd,
};

// ESC [ 2
constexpr ESCAPE_ENTRY EscBracket2[] = {
    Key(u'~', SCAN_INSERT, 0x17),
    Key(u'~', SCAN_HOME, 0x20),
    Then(u'0', EscBracket20, 0x36),
    Then(u'1', EscBracket21, 0x36),
    Then(u'3', EscBracket23, 0x36),
    Then(u'4', EscBracket24, 0x36),
    kTableEnd,
};

// ESC [ [
constexpr ESCAPE_ENTRY EscBracketBracket[] = {
    Key(u'A', SCAN_F1, 0x02), Key(u'B', SCAN_F2, 0x02), Key(u'C', SCAN_F3, 0x02),
    Key(u'D', SCAN_F4, 0x02), Key(u'E', SCAN_F5, 0x02), kTableEnd,
};

// ESC [ O
constexpr ESCAPE_ENTRY EscBracketO[] = {
    Key(u'P', SCAN_F1), Key(u'Q', SCAN_F2), Key(u'w', SCAN_F3), Key(u'x', SCAN_F4),
    Key(u't', SCAN_F5), Key(u'u', SCAN_F6), Key(u'q', SCAN_F7), Key(u'r', SCAN_F8),
    Key(u'p', SCAN_F9), Key(u'M', SCAN_F10), kTableEnd,
};

// ESC [
constexpr ESCAPE_ENTRY EscBracket[] = {
    Key(u'C', SCAN_RIGHT),
    Key(u'D', SCAN_LEFT),
    Key(u'A', SCAN_UP),
    Key(u'B', SCAN_DOWN),
    Key(u'H', SCAN_HOME),
    Key(u'K', SCAN_END),
    Then(u'1', EscBracket1, 0x37),
    Then(u'2', EscBracket2, 0x37),
    Then(u'3', EscBracket3, 0x17),
    Then(u'4', EscBracket4, 0x17),
    Then(u'5', EscBracket5, 0x17),
    Then(u'6', EscBracket6, 0x17),
    Then(u'3', EscBracket3Set20, 0x20),
    Then(u'4', EscBracket4Set20, 0x20),
    Then(u'5', EscBracket5Set20, 0x20),
    Then(u'6', EscBracket6Set20, 0x20),
    Then(u'[', EscBracketBracket, 0x02),
    Key(u'M', SCAN_F1, 0x08),
    Key(u'N', SCAN_F2, 0x08),
    Then(u'O', EscBracketO),
    Key(u'P', SCAN_F4, 0x08),
    Key(u'Q', SCAN_F5, 0x08),
    Key(u'R', SCAN_F6, 0x08),
    Key(u'S', SCAN_F7, 0x08),
    Key(u'T', SCAN_F8, 0x08),
    Key(u'U', SCAN_F9, 0x08),
    Key(u'V', SCAN_F10, 0x08),
    Key(u'W', SCAN_F11, 0x08),
    Key(u'X', SCAN_F12, 0x08),
    Key(u'I', SCAN_PAGE_UP, 0x08),
    Key(u'G', SCAN_PAGE_DOWN, 0x08),
    Key(u'F', SCAN_END, 0x08),
    Key(u'L', SCAN_INSERT, 0x08),
    Key(kDel, SCAN_DELETE, 0x08),
    kTableEnd,
};

// ESC O
constexpr ESCAPE_ENTRY EscO[] = {
    Key(u'P', SCAN_F1),        Key(u'Q', SCAN_F2),        Key(u'R', SCAN_F3),
    Key(u'S', SCAN_F4),        Key(u'T', SCAN_F5, 0x01),  Key(u'U', SCAN_F6, 0x01),
    Key(u'V', SCAN_F7, 0x01),  Key(u'W', SCAN_F8, 0x01),  Key(u'X', SCAN_F9, 0x01),
    Key(u'Y', SCAN_F10, 0x01), Key(u'Z', SCAN_F11, 0x01), Key(u'[', SCAN_F12, 0x01),
    kTableEnd,
};

// ESC R ESC r ESC R, one table per character after the first R.
constexpr ESCAPE_ENTRY EscREscrEsc[] = {Key(u'R', SCAN_SYSTEM_RESET), kTableEnd};
constexpr ESCAPE_ENTRY EscREscr[] = {Then(kEsc, EscREscrEsc), kTableEnd};
constexpr ESCAPE_ENTRY EscREsc[] = {Then(u'r', EscREscr), kTableEnd};
constexpr ESCAPE_ENTRY EscR[] = {Then(kEsc, EscREsc), kTableEnd};

}  // namespace

constexpr ESCAPE_ENTRY EscapeRootBasic[] = {
    Then(u'[', EscBracket),
    Then(u'O', EscO),
    Then(u'R', EscR),
    kTableEnd,
};

constexpr ESCAPE_ENTRY EscapeRootShort[] = {
    Then(u'[', EscBracket),
    Then(u'O', EscO),
    Key(u'h', SCAN_HOME),
    Key(u'k', SCAN_END),
    Key(u'+', SCAN_INSERT),
    Key(u'-', SCAN_DELETE),
    Key(u'?', SCAN_PAGE_UP),
    Key(u'/', SCAN_PAGE_DOWN),
    Key(u'1', SCAN_F1),
    Key(u'2', SCAN_F2),
    Key(u'3', SCAN_F3),
    Key(u'4', SCAN_F4),
    Key(u'5', SCAN_F5),
    Key(u'6', SCAN_F6),
    Key(u'7', SCAN_F7),
    Key(u'8', SCAN_F8),
    Key(u'9', SCAN_F9),
    Key(u'0', SCAN_F10),
    Key(u'!', SCAN_F11),
    Key(u'@', SCAN_F12),
    Then(u'R', EscR),
    kTableEnd,
};

namespace {

// Every entry is either a branch or a leaf with a key.
constexpr bool TreeIsWellFormed(const ESCAPE_ENTRY* Table) {
  for (; Table->MatchChar != 0; ++Table) {
    if ((Table->NextTable == nullptr) == (Table->ScanCode == 0)) return false;
    if (Table->NextTable != nullptr && !TreeIsWellFormed(Table->NextTable)) return false;
  }
  return true;
}

// Characters after ESC on the longest path. A pending sequence never holds more,
// since a character that matches nothing ends the sequence at the depth where it
// was read.
constexpr UINTN TreeDepth(const ESCAPE_ENTRY* Table) {
  UINTN Deepest = 0;
  for (; Table->MatchChar != 0; ++Table) {
    const UINTN Depth = 1 + (Table->NextTable != nullptr ? TreeDepth(Table->NextTable) : 0);
    if (Depth > Deepest) Deepest = Depth;
  }
  return Deepest;
}

static_assert(TreeIsWellFormed(EscapeRootShort) && TreeIsWellFormed(EscapeRootBasic));
static_assert(TreeDepth(EscapeRootShort) <= TERMINAL_ESCAPE_PENDING_SIZE);
static_assert(TreeDepth(EscapeRootBasic) <= TERMINAL_ESCAPE_PENDING_SIZE);

}  // namespace
