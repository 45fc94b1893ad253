// The four terminal types a port can be set to, in one table: what names each type
// on a terminal's child handle, how its output and its input are translated, and
// the rules its output follows. Every part of the terminal that behaves by type
// reads its row, so a type is added by adding a row (and its translator or decoder
// where it needs one of its own).
#pragma once

#include "include/uefi/base.h"
#include "include/uefi/device_path.h"

inline constexpr UINT32 TerminalTypeVt100 = 0;
inline constexpr UINT32 TerminalTypeVt100Plus = 1;
inline constexpr UINT32 TerminalTypeVtUtf8 = 2;
inline constexpr UINT32 TerminalTypePcAnsi = 3;
inline constexpr UINT32 TerminalTypeCount = 4;

// The rows name their translator and decoder by number, so that the image holds
// the table without a pointer to relocate.
// Which function gives the bytes one character is sent as
// (terminal/output/char_translation.cpp).
enum TERMINAL_TRANSLATOR : UINT8 { TranslatorVt100, TranslatorVtUtf8, TranslatorPcAnsi };
// Which function turns what RawRing holds into characters in CharRing
// (terminal/input/receive_rings.cpp).
enum TERMINAL_DECODER : UINT8 { DecoderBytes, DecoderUtf8Chars, DecoderNothing };

struct TERMINAL_TYPE {
  // The 20-byte messaging vendor node that names the type; all zero in the row of
  // an unknown type, which no node names.
  VENDOR_DEVICE_PATH Node;
  // Colours: sent as SGR colour codes; without, only bright and reverse video, as a
  // VT100 shows them, and a blank cell looks as cleared whatever its attribute.
  BOOLEAN SendsColours;
  CHAR8 Name[8];  // as the settings show it
  TERMINAL_TRANSLATOR Translate;
  TERMINAL_DECODER Decode;
};

// One row per type, in the order of the type numbers, then the row of a type
// number that names no type. This file is the one place where such a number is
// taken care of: a port's setting never leads to it (TerminalTypeOfSetting), and a
// record filled by other means with such a number is driven as a VT100 on output,
// decodes no input and has no type node.
extern const TERMINAL_TYPE TerminalTypeTable[TerminalTypeCount + 1];

// The type a port's terminal-type setting selects: a value that names no type gets
// the most limited type, VT100, for its output, its input and the type node of its
// device path alike.
UINT32 TerminalTypeOfSetting(UINT8 Value);

// The row of TerminalType, the last row for a number above PC-ANSI.
const TERMINAL_TYPE* TerminalTypeOf(UINT32 TerminalType);

// The node that names TerminalType, or null for a type above PC-ANSI.
const VENDOR_DEVICE_PATH* TerminalTypeNode(UINT32 TerminalType);
