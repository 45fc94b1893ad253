// The escape-sequence tables: a tree of constant tables that the decoder walks one
// received character at a time after an ESC. Each entry applies in the key sets of
// its mask; the first applicable entry of a table wins.
#pragma once

#include "include/uefi/base.h"

struct ESCAPE_ENTRY {
  CHAR16 MatchChar;                // 0 ends the table
  const ESCAPE_ENTRY* NextTable;   // table for the next character; null in a leaf
  UINT16 ScanCode;                 // in a leaf: the key's scan code
  CHAR16 UnicodeChar;              // in a leaf: the character reported with it
  UINT8 KeySetMask;                // key sets in which the entry applies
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
// Scan code of the leaf that restarts the machine (ESC R ESC r ESC R).
inline constexpr UINT16 SCAN_SYSTEM_RESET = 0xFFFF;

// Roots after ESC: with the single-character keys (ESC h, ESC 1, ...) or without.
extern const ESCAPE_ENTRY EscapeRootShort[];
extern const ESCAPE_ENTRY EscapeRootBasic[];
// Characters that stand for another key when they arrive outside a sequence, in the
// key sets of each entry's mask (DEL as backspace); every leaf has no scan code.
extern const ESCAPE_ENTRY PlainCharTable[];
