// The escape-sequence tables: a tree of constant tables that the decoder walks one
// received character at a time after an ESC. Each entry applies in the key sets of
// its mask; the first applicable entry of a table wins.
#pragma once

#include "include/uefi/base.h"

// Entries are four bytes and hold no pointers: a branch names its next table by
// where that table starts among the sequence tables (EscapeNextTable), so the image
// carries the tables without a relocation.
struct ESCAPE_ENTRY {
  UINT8 MatchChar;   // character matched; 0 ends the table
  UINT8 KeySetMask;  // key sets in which the entry applies
  UINT8 NextTable;   // a branch: start of the next table; 0 in a leaf
  UINT8 ScanCode;    // a leaf: the key's scan code; 0 in a branch
};
static_assert(sizeof(ESCAPE_ENTRY) == 4);

// A character that stands for another one when it arrives outside a sequence, in
// the key sets of its mask (DEL as backspace).
struct PLAIN_CHAR_ENTRY {
  UINT8 MatchChar;  // 0 ends the table
  UINT8 KeySetMask;
  UINT8 Char;  // the character reported instead
};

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

// The two roots after ESC, with their end entries: with the single-character keys
// (ESC h, ESC 1, ...) or without. The tables' source checks both sizes.
template <UINTN Size>
struct ESCAPE_TABLE {
  ESCAPE_ENTRY Entries[Size];
};
struct ESCAPE_ROOTS {
  ESCAPE_TABLE<4> Basic;
  ESCAPE_TABLE<22> Short;
};
extern const ESCAPE_ROOTS EscapeRoots;
inline constexpr const ESCAPE_ENTRY* EscapeRootBasic = EscapeRoots.Basic.Entries;
inline constexpr const ESCAPE_ENTRY* EscapeRootShort = EscapeRoots.Short.Entries;

// The table a branch leads to; null for a leaf.
const ESCAPE_ENTRY* EscapeNextTable(const ESCAPE_ENTRY* Entry);

extern const PLAIN_CHAR_ENTRY PlainCharTable[];
