// The escape-sequence tables, in the order in which the decoder tries their entries.
// Rows with the same character but different masks give one sequence different keys
// in different key sets (ESC [ 3 ~ is Delete, but Page Up in KEY_SET_VT220_KEYPAD).
// The entries of KEY_SET_TODAYS_TERMINALS come after those of the other sets in
// each table, so that with both in a mask the other set's entry wins.
#include "terminal/input/escape_tables.h"

#include "core/build_options.h"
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
// A character outside a sequence that stands for another character.
constexpr ESCAPE_ENTRY Plain(CHAR16 Match, CHAR16 UnicodeChar, UINT8 Mask) {
  return {Match, nullptr, SCAN_NULL, UnicodeChar, Mask};
}
constexpr ESCAPE_ENTRY kTableEnd = {0, nullptr, 0, 0, 0};

// Key sets that several entries share.
constexpr UINT8 kTildeSets =  // ESC [ n ~ in any form
    KEY_SET_VT100 | KEY_SET_LINUX | KEY_SET_XTERM | KEY_SET_RXVT | KEY_SET_VT220_KEYPAD;
constexpr UINT8 kTildeEditingSets =  // the editing keys as ESC [ 1 ~ Home to ESC [ 6 ~ Page Down
    KEY_SET_VT100 | KEY_SET_LINUX | KEY_SET_XTERM | KEY_SET_RXVT;
constexpr UINT8 kTildeF6ToF12Sets = KEY_SET_LINUX | KEY_SET_XTERM | KEY_SET_RXVT | KEY_SET_VT220_KEYPAD;
constexpr UINT8 kTildeF5Sets = KEY_SET_XTERM | KEY_SET_RXVT | KEY_SET_VT220_KEYPAD;
constexpr UINT8 kTildeF1ToF4Sets = KEY_SET_RXVT | KEY_SET_VT220_KEYPAD;
constexpr UINT8 kToday = KEY_SET_TODAYS_TERMINALS;

// Tables of the single entry "~" that ends a sequence such as ESC [ 3 ~, named
// for the characters read before it.
constexpr ESCAPE_ENTRY EscBracket11[] = {Key(u'~', SCAN_F1, kTildeF1ToF4Sets), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket12[] = {Key(u'~', SCAN_F2, kTildeF1ToF4Sets), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket13[] = {Key(u'~', SCAN_F3, kTildeF1ToF4Sets), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket14[] = {Key(u'~', SCAN_F4, kTildeF1ToF4Sets), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket15[] = {Key(u'~', SCAN_F5, kTildeF5Sets), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket17[] = {Key(u'~', SCAN_F6, kTildeF6ToF12Sets), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket18[] = {Key(u'~', SCAN_F7, kTildeF6ToF12Sets), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket19[] = {Key(u'~', SCAN_F8, kTildeF6ToF12Sets), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket20[] = {Key(u'~', SCAN_F9, kTildeF6ToF12Sets), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket21[] = {Key(u'~', SCAN_F10, kTildeF6ToF12Sets), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket23[] = {Key(u'~', SCAN_F11, kTildeF6ToF12Sets), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket24[] = {Key(u'~', SCAN_F12, kTildeF6ToF12Sets), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket3[] = {Key(u'~', SCAN_DELETE, kTildeSets), kTableEnd};
// ESC [ 4 h (Insert on st) goes on from whichever ESC [ 4 the mask reaches first:
// the decoder does not go back to try a later branch of the same character.
constexpr ESCAPE_ENTRY EscBracket4[] = {Key(u'~', SCAN_END, kTildeSets), Key(u'h', SCAN_INSERT, kToday),
                                        kTableEnd};
constexpr ESCAPE_ENTRY EscBracket5[] = {Key(u'~', SCAN_PAGE_UP, kTildeSets), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket6[] = {Key(u'~', SCAN_PAGE_DOWN, kTildeSets), kTableEnd};
// The same sequences in KEY_SET_VT220_KEYPAD.
constexpr ESCAPE_ENTRY EscBracket3Set20[] = {Key(u'~', SCAN_PAGE_UP, KEY_SET_VT220_KEYPAD), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket4Set20[] = {Key(u'~', SCAN_DELETE, KEY_SET_VT220_KEYPAD),
                                             Key(u'h', SCAN_INSERT, kToday), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket5Set20[] = {Key(u'~', SCAN_END, KEY_SET_VT220_KEYPAD), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket6Set20[] = {Key(u'~', SCAN_PAGE_DOWN, KEY_SET_VT220_KEYPAD), kTableEnd};
// KEY_SET_TODAYS_TERMINALS: Home and End of rxvt-unicode, and ESC [ 4 h where the
// mask has no other set with an ESC [ 4 branch.
constexpr ESCAPE_ENTRY EscBracket7[] = {Key(u'~', SCAN_HOME, kToday), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket8[] = {Key(u'~', SCAN_END, kToday), kTableEnd};
constexpr ESCAPE_ENTRY EscBracket4Today[] = {Key(u'h', SCAN_INSERT, kToday), kTableEnd};

// ESC [ 1
constexpr ESCAPE_ENTRY EscBracket1[] = {
    Key(u'~', SCAN_HOME, kTildeEditingSets),
    Key(u'~', SCAN_INSERT, KEY_SET_VT220_KEYPAD),
    Then(u'7', EscBracket17, kTildeF6ToF12Sets),
    Then(u'8', EscBracket18, kTildeF6ToF12Sets),
    Then(u'9', EscBracket19, kTildeF6ToF12Sets),
    Then(u'5', EscBracket15, kTildeF5Sets),
    Then(u'1', EscBracket11, kTildeF1ToF4Sets),
    Then(u'2', EscBracket12, kTildeF1ToF4Sets),
    Then(u'3', EscBracket13, kTildeF1ToF4Sets),
    Then(u'4', EscBracket14, kTildeF1ToF4Sets),
    kTableEnd,
};

// ESC [ 2
constexpr ESCAPE_ENTRY EscBracket2[] = {
    Key(u'~', SCAN_INSERT, kTildeEditingSets),
    Key(u'~', SCAN_HOME, KEY_SET_VT220_KEYPAD),
    Then(u'0', EscBracket20, kTildeF6ToF12Sets),
    Then(u'1', EscBracket21, kTildeF6ToF12Sets),
    Then(u'3', EscBracket23, kTildeF6ToF12Sets),
    Then(u'4', EscBracket24, kTildeF6ToF12Sets),
    kTableEnd,
};

// ESC [ [
constexpr ESCAPE_ENTRY EscBracketBracket[] = {
    Key(u'A', SCAN_F1, KEY_SET_LINUX), Key(u'B', SCAN_F2, KEY_SET_LINUX), Key(u'C', SCAN_F3, KEY_SET_LINUX),
    Key(u'D', SCAN_F4, KEY_SET_LINUX), Key(u'E', SCAN_F5, KEY_SET_LINUX), kTableEnd,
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
    Then(u'1', EscBracket1, kTildeSets),
    Then(u'2', EscBracket2, kTildeSets),
    Then(u'3', EscBracket3, kTildeEditingSets),
    Then(u'4', EscBracket4, kTildeEditingSets),
    Then(u'5', EscBracket5, kTildeEditingSets),
    Then(u'6', EscBracket6, kTildeEditingSets),
    Then(u'3', EscBracket3Set20, KEY_SET_VT220_KEYPAD),
    Then(u'4', EscBracket4Set20, KEY_SET_VT220_KEYPAD),
    Then(u'5', EscBracket5Set20, KEY_SET_VT220_KEYPAD),
    Then(u'6', EscBracket6Set20, KEY_SET_VT220_KEYPAD),
    Then(u'[', EscBracketBracket, KEY_SET_LINUX),
    Key(u'M', SCAN_F1, KEY_SET_SCO),
    Key(u'N', SCAN_F2, KEY_SET_SCO),
    Then(u'O', EscBracketO),
    Key(u'P', SCAN_F4, KEY_SET_SCO),
    Key(u'Q', SCAN_F5, KEY_SET_SCO),
    Key(u'R', SCAN_F6, KEY_SET_SCO),
    Key(u'S', SCAN_F7, KEY_SET_SCO),
    Key(u'T', SCAN_F8, KEY_SET_SCO),
    Key(u'U', SCAN_F9, KEY_SET_SCO),
    Key(u'V', SCAN_F10, KEY_SET_SCO),
    Key(u'W', SCAN_F11, KEY_SET_SCO),
    Key(u'X', SCAN_F12, KEY_SET_SCO),
    Key(u'I', SCAN_PAGE_UP, KEY_SET_SCO),
    Key(u'G', SCAN_PAGE_DOWN, KEY_SET_SCO),
    Key(u'F', SCAN_END, KEY_SET_SCO),
    Key(u'L', SCAN_INSERT, KEY_SET_SCO),
    Key(kDel, SCAN_DELETE, KEY_SET_SCO),
    Key(u'F', SCAN_END, kToday),
    Then(u'7', EscBracket7, kToday),
    Then(u'8', EscBracket8, kToday),
    Then(u'4', EscBracket4Today, kToday),
    Key(u'P', SCAN_DELETE, kToday),
    kTableEnd,
};

// ESC O
constexpr ESCAPE_ENTRY EscO[] = {
    Key(u'P', SCAN_F1),
    Key(u'Q', SCAN_F2),
    Key(u'R', SCAN_F3),
    Key(u'S', SCAN_F4),
    Key(u'T', SCAN_F5, KEY_SET_VT100),
    Key(u'U', SCAN_F6, KEY_SET_VT100),
    Key(u'V', SCAN_F7, KEY_SET_VT100),
    Key(u'W', SCAN_F8, KEY_SET_VT100),
    Key(u'X', SCAN_F9, KEY_SET_VT100),
    Key(u'Y', SCAN_F10, KEY_SET_VT100),
    Key(u'Z', SCAN_F11, KEY_SET_VT100),
    Key(u'[', SCAN_F12, KEY_SET_VT100),
    // Cursor and Home/End keys of a terminal left in application cursor mode.
    Key(u'A', SCAN_UP, kToday),
    Key(u'B', SCAN_DOWN, kToday),
    Key(u'C', SCAN_RIGHT, kToday),
    Key(u'D', SCAN_LEFT, kToday),
    Key(u'H', SCAN_HOME, kToday),
    Key(u'F', SCAN_END, kToday),
    kTableEnd,
};

// ESC R ESC r ESC R, one table per character after the first R.
constexpr ESCAPE_ENTRY EscREscrEsc[] = {Key(u'R', SCAN_SYSTEM_RESET), kTableEnd};
constexpr ESCAPE_ENTRY EscREscr[] = {Then(kEsc, EscREscrEsc), kTableEnd};
constexpr ESCAPE_ENTRY EscREsc[] = {Then(u'r', EscREscr), kTableEnd};
constexpr ESCAPE_ENTRY EscR[] = {Then(kEsc, EscREsc), kTableEnd};
// The roots' ESC R branch; without REMOTE_RESET_SEQUENCE it applies in no key set,
// so that ESC R is abandoned at the R and its characters become ordinary keys.
constexpr ESCAPE_ENTRY kResetBranch = Then(u'R', EscR, REMOTE_RESET_SEQUENCE ? ALL_KEY_SETS : 0);

}  // namespace

constexpr ESCAPE_ENTRY EscapeRootBasic[] = {
    Then(u'[', EscBracket),
    Then(u'O', EscO),
    kResetBranch,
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
    kResetBranch,
    kTableEnd,
};

constexpr ESCAPE_ENTRY PlainCharTable[] = {
    Plain(kDel, CHAR_BACKSPACE, kToday),  // the Backspace key of today's terminals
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
