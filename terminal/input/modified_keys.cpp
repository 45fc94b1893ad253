#include "terminal/input/modified_keys.h"

#include "include/uefi/simple_text_in.h"
#include "include/uefi/simple_text_in_ex.h"
#include "terminal/input/escape_match.h"
#include "terminal/terminal_device.h"

namespace {

constexpr CHAR16 kCsi = u'[';
constexpr CHAR16 kSs3 = u'O';
constexpr CHAR16 kSeparator = u';';
constexpr CHAR16 kTilde = u'~';
constexpr CHAR16 kBackTab = u'Z';

BOOLEAN IsDigit(CHAR16 Char) { return Char >= u'0' && Char <= u'9'; }
BOOLEAN IsParameter(CHAR16 Char) { return Char >= 0x30 && Char <= 0x3F; }
BOOLEAN IsIntermediate(CHAR16 Char) { return Char >= 0x20 && Char <= 0x2F; }
// Final bytes of ESC [ 1 ; m X whose unmodified form is ESC [ X, and those whose
// unmodified form is ESC O X (F1 to F4).
BOOLEAN IsCursorFinal(CHAR16 Char) { return (Char >= u'A' && Char <= u'D') || Char == u'H' || Char == u'F'; }
BOOLEAN IsFunctionFinal(CHAR16 Char) { return Char >= u'P' && Char <= u'S'; }

// The shift state of the modifier parameter m (1 plus Shift 1, Alt 2, Ctrl 4), by m - 1.
constexpr UINT8 kShift = EFI_LEFT_SHIFT_PRESSED;
constexpr UINT8 kAlt = EFI_LEFT_ALT_PRESSED;
constexpr UINT8 kCtrl = EFI_LEFT_CONTROL_PRESSED;
constexpr UINT8 kModifierShiftStates[] = {
    0, kShift, kAlt, kAlt | kShift, kCtrl, kCtrl | kShift, kCtrl | kAlt, kCtrl | kAlt | kShift,
};
constexpr CHAR16 kFirstModifier = u'1';
constexpr CHAR16 kLastModifier = kFirstModifier + sizeof(kModifierShiftStates) - 1;

constexpr CONTROL_SEQUENCE kNone = {ControlSequenceNone, 0, 0, 0};
constexpr CONTROL_SEQUENCE kOpen = {ControlSequenceOpen, 0, 0, 0};
constexpr CONTROL_SEQUENCE kDropped = {ControlSequenceDropped, 0, 0, 0};

// The unmodified form of a complete sequence with a modifier, Form[0..*FormCount):
// ESC [ n ~ for ESC [ n ; m ~, ESC [ X or ESC O X for ESC [ 1 ; m X, ESC O X for
// ESC O m X.
BOOLEAN UnmodifiedForm(const CHAR16* Chars, UINTN Count, CHAR16* Form, UINTN* FormCount) {
  const CHAR16 Final = Chars[Count - 1];
  Form[0] = Chars[0];
  Form[1] = Final;
  *FormCount = 2;
  if (Chars[0] == kSs3) return Count == 3 && IsFunctionFinal(Final);
  const UINTN Separator = Count - 3;
  if (Count < 5 || Chars[Separator] != kSeparator) return FALSE;
  if (Final != kTilde) {
    if (IsFunctionFinal(Final)) Form[0] = kSs3;
    return Separator == 2 && Chars[1] == u'1' && (IsCursorFinal(Final) || IsFunctionFinal(Final));
  }
  for (UINTN Index = 1; Index < Separator; Index++) Form[Index] = Chars[Index];
  Form[Separator] = kTilde;
  *FormCount = Separator + 1;
  return TRUE;
}

// A complete sequence: a modifier form whose unmodified form is a key of the tables.
CONTROL_SEQUENCE MatchComplete(const ESCAPE_ENTRY* Root, const CHAR16* Chars, UINTN Count, UINT8 KeySet) {
  // What is no key: an ESC [ sequence is dropped, an ESC O one abandoned.
  const CONTROL_SEQUENCE NoKey = Chars[0] == kCsi ? kDropped : kNone;
  if (Chars[0] == kCsi && Count == 2 && Chars[1] == kBackTab) {
    return {ControlSequenceKey, SCAN_NULL, CHAR_TAB, EFI_LEFT_SHIFT_PRESSED};
  }
  // No modifier form is longer than the decoder keeps.
  const CHAR16 Modifier = Chars[Count - 2];
  if (Count > TERMINAL_ESCAPE_PENDING_SIZE || Modifier < kFirstModifier || Modifier > kLastModifier) return NoKey;
  CHAR16 Form[TERMINAL_ESCAPE_PENDING_SIZE];
  UINTN FormCount;
  if (!UnmodifiedForm(Chars, Count, Form, &FormCount)) return NoKey;
  const ESCAPE_MATCH Match = MatchEscape(Root, Form, FormCount, KeySet);
  if (Match.Entry == nullptr || Match.Matched != FormCount || EscapeNextTable(Match.Entry) != nullptr) return NoKey;
  return {ControlSequenceKey, Match.Entry->ScanCode, 0, kModifierShiftStates[Modifier - kFirstModifier]};
}

}  // namespace

BOOLEAN IsControlSequenceMiddle(CHAR16 Char) { return IsParameter(Char) || IsIntermediate(Char); }
BOOLEAN IsControlSequenceFinal(CHAR16 Char) { return Char >= 0x40 && Char <= 0x7E; }

CONTROL_SEQUENCE MatchControlSequence(const ESCAPE_ENTRY* Root, const CHAR16* Chars, UINTN Count, UINT8 KeySet) {
  if ((KeySet & KEY_SET_TODAYS_TERMINALS) == 0 || Count == 0) return kNone;
  // Up to the final byte: parameter and intermediate bytes after ESC [, digits after ESC O.
  UINTN End = 1;
  if (Chars[0] == kCsi) {
    while (End < Count && IsParameter(Chars[End])) End++;
    while (End < Count && IsIntermediate(Chars[End])) End++;
  } else if (Chars[0] == kSs3) {
    while (End < Count && IsDigit(Chars[End])) End++;
    if (End == 1) return kNone;
  } else {
    return kNone;
  }
  if (End == Count) return kOpen;
  if (End != Count - 1 || !IsControlSequenceFinal(Chars[End])) return kNone;
  return MatchComplete(Root, Chars, Count, KeySet);
}
