// Keys with Shift, Alt or Ctrl held, as xterm and the terminals that follow it send
// them, for ports whose key-set mask has KEY_SET_TODAYS_TERMINALS: a sequence that
// leaves the escape tables is read on as a control sequence (ESC [, parameter
// bytes, intermediate bytes, a final byte; or ESC O, digits, a final byte), and its
// modifier forms give the key of their unmodified form with the modifiers held:
//   ESC [ 1 ; m A..D, H, F   the key of ESC [ A..D, H, F (arrows, Home, End)
//   ESC [ 1 ; m P..S         the key of ESC O P..S (F1 to F4, as xterm sends them)
//   ESC [ n ; m ~            the key of ESC [ n ~
//   ESC O m P..S             the key of ESC O P..S
//   ESC [ Z                  Tab with Shift
// where m is 1 plus Shift 1, Alt 2, Ctrl 4. Any other complete ESC [ sequence
// (a terminal's reply, rxvt's ESC [ a, st's ESC [ 2 J) stands for no key and is
// dropped whole; an ESC O form that is none of these is abandoned as any unmatched
// sequence is. Pure, as the escape matcher is.
#pragma once

#include "terminal/input/escape_tables.h"

enum CONTROL_SEQUENCE_OUTCOME : UINT8 {
  ControlSequenceNone,     // not a control sequence: the sequence is abandoned
  ControlSequenceOpen,     // a control sequence that waits for more characters
  ControlSequenceKey,      // a modifier form: ScanCode or UnicodeChar, with ShiftState
  ControlSequenceDropped,  // a complete control sequence that stands for no key
};

struct CONTROL_SEQUENCE {
  CONTROL_SEQUENCE_OUTCOME Outcome;
  UINT16 ScanCode;
  CHAR16 UnicodeChar;
  UINT32 ShiftState;  // the EFI_LEFT_*_PRESSED bits of the modifiers held
};

// What the characters after ESC (Chars[0..Count)) come to as a control sequence,
// the unmodified forms matched from Root under KeySet.
CONTROL_SEQUENCE MatchControlSequence(const ESCAPE_ENTRY* Root, const CHAR16* Chars, UINTN Count, UINT8 KeySet);

// Bytes of an ESC [ sequence: those that may come before its end (parameter and
// intermediate bytes), and the final bytes that end it.
BOOLEAN IsControlSequenceMiddle(CHAR16 Char);
BOOLEAN IsControlSequenceFinal(CHAR16 Char);
