// The key sets and the escape sequences that the terminal decodes, in one place: a
// key set is its bit of a port's key-set mask and the entries that carry the bit.
// The sequences are written here as a tree of arrays linked by pointers, which only
// the compiler reads; terminal/input/escape_tables.cpp lays the tree out as the
// compact tables the decoder walks.
//
// The entries of a table are tried in order, and the first that applies in the
// port's key sets wins. Rows with the same character but different masks give one
// sequence different keys in different key sets (ESC [ 3 ~ is Delete, but Page Up
// in KEY_SET_VT220_KEYPAD). The entries of KEY_SET_TODAYS_TERMINALS come after
// those of the other sets in each table, so that with both in a mask the other
// set's entry wins.
#pragma once

#include "include/uefi/base.h"
#include "include/uefi/simple_text_in.h"

// The key sets, one bit each of a port's key-set mask. Each names the sequences it
// adds for function and editing keys beyond those every set shares.
// ESC O T to ESC O [ as F5 to F12, ESC [ 1 ~ to ESC [ 6 ~ as the six editing keys.
inline constexpr UINT8 KEY_SET_VT100 = 0x01;
// ESC [ [ A to ESC [ [ E as F1 to F5, ESC [ 17 ~ on as F6 to F12 (the Linux console).
inline constexpr UINT8 KEY_SET_LINUX = 0x02;
// ESC [ 15 ~ as F5, ESC [ 17 ~ on as F6 to F12, the editing keys as ESC [ n ~.
inline constexpr UINT8 KEY_SET_XTERM = 0x04;
// One letter after ESC [: F1, F2 and F4 to F12, Page Up/Down, End, Insert; ESC [ DEL
// as Delete; no ESC [ n ~ sequence (the SCO console).
inline constexpr UINT8 KEY_SET_SCO = 0x08;
// ESC [ 11 ~ to ESC [ 24 ~ as F1 to F12, the editing keys as ESC [ n ~ (rxvt, PuTTY).
inline constexpr UINT8 KEY_SET_RXVT = 0x10;
// F1 to F12 as for KEY_SET_RXVT; ESC [ 1 ~ to ESC [ 6 ~ by where the keys sit on a
// VT220's editing keypad: Insert, Home, Page Up, Delete, End, Page Down.
inline constexpr UINT8 KEY_SET_VT220_KEYPAD = 0x20;
// Today's terminal emulators in their default modes: DEL as backspace, ESC [ F End,
// ESC [ 7 ~ Home, ESC [ 8 ~ End, ESC [ 4 h Insert, ESC [ P Delete, ESC O H Home,
// ESC O F End and ESC O A to ESC O D as the arrows. Where an earlier set's entry
// takes the same characters, that entry wins.
inline constexpr UINT8 KEY_SET_TODAYS_TERMINALS = 0x40;

// An entry with every bit applies in every key set.
inline constexpr UINT8 ALL_KEY_SETS = KEY_SET_VT100 | KEY_SET_LINUX | KEY_SET_XTERM | KEY_SET_SCO |
                                      KEY_SET_RXVT | KEY_SET_VT220_KEYPAD | KEY_SET_TODAYS_TERMINALS;

// The key-set mask recommended for a port that today's terminal emulators (xterm,
// rxvt-unicode, st, PuTTY, and programs inside tmux or screen) are connected to:
// every key those send in their default modes decodes to its key. KEY_SET_SCO is left
// out, since it would make ESC [ P, Delete on st, the key F4.
inline constexpr UINT8 RECOMMENDED_KEY_SET = KEY_SET_RXVT | KEY_SET_TODAYS_TERMINALS;
// Scan code of the leaf that restarts the machine (ESC R ESC r ESC R); no key has it.
inline constexpr UINT8 SCAN_SYSTEM_RESET = 0xFF;

namespace KeySequences {

// An entry as the tables are written.
struct SOURCE_ENTRY {
  CHAR16 MatchChar;               // 0 ends the table
  const SOURCE_ENTRY* NextTable;  // table for the next character; null in a leaf
  UINT16 ScanCode;                // in a leaf: the key's scan code
  UINT8 KeySetMask;
};

inline constexpr CHAR16 kEsc = 0x1B;
inline constexpr CHAR16 kDel = 0x7F;

// A leaf: the sequence ends here and gives the key with this scan code.
constexpr SOURCE_ENTRY Key(CHAR16 Match, UINT16 ScanCode, UINT8 Mask = ALL_KEY_SETS) {
  return {Match, nullptr, ScanCode, Mask};
}
// A branch: the sequence goes on in the next table.
constexpr SOURCE_ENTRY Then(CHAR16 Match, const SOURCE_ENTRY* Next, UINT8 Mask = ALL_KEY_SETS) {
  return {Match, Next, 0, Mask};
}
inline constexpr SOURCE_ENTRY kTableEnd = {0, nullptr, 0, 0};

// Key sets that several entries share.
inline constexpr UINT8 kTildeSets =  // ESC [ n ~ in any form
    KEY_SET_VT100 | KEY_SET_LINUX | KEY_SET_XTERM | KEY_SET_RXVT | KEY_SET_VT220_KEYPAD;
inline constexpr UINT8 kTildeEditingSets =  // the editing keys as ESC [ 1 ~ Home to ESC [ 6 ~ Page Down
    KEY_SET_VT100 | KEY_SET_LINUX | KEY_SET_XTERM | KEY_SET_RXVT;
inline constexpr UINT8 kTildeF6ToF12Sets = KEY_SET_LINUX | KEY_SET_XTERM | KEY_SET_RXVT | KEY_SET_VT220_KEYPAD;
inline constexpr UINT8 kTildeF5Sets = KEY_SET_XTERM | KEY_SET_RXVT | KEY_SET_VT220_KEYPAD;
inline constexpr UINT8 kTildeF1ToF4Sets = KEY_SET_RXVT | KEY_SET_VT220_KEYPAD;
inline constexpr UINT8 kToday = KEY_SET_TODAYS_TERMINALS;

// Tables of the single entry "~" that ends a sequence such as ESC [ 3 ~, named
// for the characters read before it.
inline constexpr SOURCE_ENTRY EscBracket11[] = {Key(u'~', SCAN_F1, kTildeF1ToF4Sets), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket12[] = {Key(u'~', SCAN_F2, kTildeF1ToF4Sets), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket13[] = {Key(u'~', SCAN_F3, kTildeF1ToF4Sets), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket14[] = {Key(u'~', SCAN_F4, kTildeF1ToF4Sets), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket15[] = {Key(u'~', SCAN_F5, kTildeF5Sets), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket17[] = {Key(u'~', SCAN_F6, kTildeF6ToF12Sets), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket18[] = {Key(u'~', SCAN_F7, kTildeF6ToF12Sets), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket19[] = {Key(u'~', SCAN_F8, kTildeF6ToF12Sets), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket20[] = {Key(u'~', SCAN_F9, kTildeF6ToF12Sets), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket21[] = {Key(u'~', SCAN_F10, kTildeF6ToF12Sets), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket23[] = {Key(u'~', SCAN_F11, kTildeF6ToF12Sets), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket24[] = {Key(u'~', SCAN_F12, kTildeF6ToF12Sets), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket3[] = {Key(u'~', SCAN_DELETE, kTildeSets), kTableEnd};
// ESC [ 4 h (Insert on st) goes on from whichever ESC [ 4 the mask reaches first:
// the decoder does not go back to try a later branch of the same character.
inline constexpr SOURCE_ENTRY EscBracket4[] = {Key(u'~', SCAN_END, kTildeSets), Key(u'h', SCAN_INSERT, kToday),
                                        kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket5[] = {Key(u'~', SCAN_PAGE_UP, kTildeSets), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket6[] = {Key(u'~', SCAN_PAGE_DOWN, kTildeSets), kTableEnd};
// The same sequences in KEY_SET_VT220_KEYPAD.
inline constexpr SOURCE_ENTRY EscBracket3Set20[] = {Key(u'~', SCAN_PAGE_UP, KEY_SET_VT220_KEYPAD), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket4Set20[] = {Key(u'~', SCAN_DELETE, KEY_SET_VT220_KEYPAD),
                                             Key(u'h', SCAN_INSERT, kToday), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket5Set20[] = {Key(u'~', SCAN_END, KEY_SET_VT220_KEYPAD), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket6Set20[] = {Key(u'~', SCAN_PAGE_DOWN, KEY_SET_VT220_KEYPAD), kTableEnd};
// KEY_SET_TODAYS_TERMINALS: Home and End of rxvt-unicode, and ESC [ 4 h where the
// mask has no other set with an ESC [ 4 branch.
inline constexpr SOURCE_ENTRY EscBracket7[] = {Key(u'~', SCAN_HOME, kToday), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket8[] = {Key(u'~', SCAN_END, kToday), kTableEnd};
inline constexpr SOURCE_ENTRY EscBracket4Today[] = {Key(u'h', SCAN_INSERT, kToday), kTableEnd};

// ESC [ 1
inline constexpr SOURCE_ENTRY EscBracket1[] = {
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
inline constexpr SOURCE_ENTRY EscBracket2[] = {
    Key(u'~', SCAN_INSERT, kTildeEditingSets),
    Key(u'~', SCAN_HOME, KEY_SET_VT220_KEYPAD),
    Then(u'0', EscBracket20, kTildeF6ToF12Sets),
    Then(u'1', EscBracket21, kTildeF6ToF12Sets),
    Then(u'3', EscBracket23, kTildeF6ToF12Sets),
    Then(u'4', EscBracket24, kTildeF6ToF12Sets),
    kTableEnd,
};

// ESC [ [
inline constexpr SOURCE_ENTRY EscBracketBracket[] = {
    Key(u'A', SCAN_F1, KEY_SET_LINUX), Key(u'B', SCAN_F2, KEY_SET_LINUX), Key(u'C', SCAN_F3, KEY_SET_LINUX),
    Key(u'D', SCAN_F4, KEY_SET_LINUX), Key(u'E', SCAN_F5, KEY_SET_LINUX), kTableEnd,
};

// ESC [ O
inline constexpr SOURCE_ENTRY EscBracketO[] = {
    Key(u'P', SCAN_F1), Key(u'Q', SCAN_F2), Key(u'w', SCAN_F3), Key(u'x', SCAN_F4),
    Key(u't', SCAN_F5), Key(u'u', SCAN_F6), Key(u'q', SCAN_F7), Key(u'r', SCAN_F8),
    Key(u'p', SCAN_F9), Key(u'M', SCAN_F10), kTableEnd,
};

// ESC [
inline constexpr SOURCE_ENTRY EscBracket[] = {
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
inline constexpr SOURCE_ENTRY EscO[] = {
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
inline constexpr SOURCE_ENTRY EscREscrEsc[] = {Key(u'R', SCAN_SYSTEM_RESET), kTableEnd};
inline constexpr SOURCE_ENTRY EscREscr[] = {Then(kEsc, EscREscrEsc), kTableEnd};
inline constexpr SOURCE_ENTRY EscREsc[] = {Then(u'r', EscREscr), kTableEnd};
inline constexpr SOURCE_ENTRY EscR[] = {Then(kEsc, EscREsc), kTableEnd};
// The roots' ESC R entry. A build without the remote reset lays it out as a leaf that
// applies in no key set (terminal/input/escape_tables.cpp).
inline constexpr SOURCE_ENTRY kResetBranch = Then(u'R', EscR);

inline constexpr SOURCE_ENTRY RootBasic[] = {
    Then(u'[', EscBracket),
    Then(u'O', EscO),
    kResetBranch,
    kTableEnd,
};

inline constexpr SOURCE_ENTRY RootShort[] = {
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

}  // namespace KeySequences
