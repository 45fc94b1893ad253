// Key positions of a US keyboard. Both characters of a key (a and A, 1 and !) carry
// the same position; no shift state is derived from the character.
#include "terminal/input/key_tables.h"

#include "include/uefi/simple_text_in.h"

namespace {

// Keys by where they sit: digit row E, rows D, C and B below it, and the space bar.
constexpr KEY_POSITION kBackquote = {EfiKeyE0, 0x29};
// Along the digit row the scan codes rise by one per key, from 0x02 here to 0x0D for kEquals.
constexpr KEY_POSITION k1 = {EfiKeyE1, 0x02};
constexpr KEY_POSITION k2 = {EfiKeyE2, 0x03};
constexpr KEY_POSITION k3 = {EfiKeyE3, 0x04};
constexpr KEY_POSITION k4 = {EfiKeyE4, 0x05};
constexpr KEY_POSITION k5 = {EfiKeyE5, 0x06};
constexpr KEY_POSITION k6 = {EfiKeyE6, 0x07};
constexpr KEY_POSITION k7 = {EfiKeyE7, 0x08};
constexpr KEY_POSITION k8 = {EfiKeyE8, 0x09};
constexpr KEY_POSITION k9 = {EfiKeyE9, 0x0A};
// Zero follows 9 because the order is that of the keyboard, so it takes E10 and 0x0B, not a place
// before k1.
constexpr KEY_POSITION k0 = {EfiKeyE10, 0x0B};
constexpr KEY_POSITION kMinus = {EfiKeyE11, 0x0C};
constexpr KEY_POSITION kEquals = {EfiKeyE12, 0x0D};

constexpr KEY_POSITION kQ = {EfiKeyD1, 0x10};
constexpr KEY_POSITION kW = {EfiKeyD2, 0x11};
constexpr KEY_POSITION kE = {EfiKeyD3, 0x12};
constexpr KEY_POSITION kR = {EfiKeyD4, 0x13};
constexpr KEY_POSITION kT = {EfiKeyD5, 0x14};
constexpr KEY_POSITION kY = {EfiKeyD6, 0x15};
constexpr KEY_POSITION kU = {EfiKeyD7, 0x16};
constexpr KEY_POSITION kI = {EfiKeyD8, 0x17};
constexpr KEY_POSITION kO = {EfiKeyD9, 0x18};
constexpr KEY_POSITION kP = {EfiKeyD10, 0x19};
constexpr KEY_POSITION kLeftBracket = {EfiKeyD11, 0x1A};
constexpr KEY_POSITION kRightBracket = {EfiKeyD12, 0x1B};
// Row D by position, but its scan code 0x2B lies outside the row's run of 0x10 to 0x1B.
constexpr KEY_POSITION kBackslash = {EfiKeyD13, 0x2B};

constexpr KEY_POSITION kA = {EfiKeyC1, 0x1E};
constexpr KEY_POSITION kS = {EfiKeyC2, 0x1F};
constexpr KEY_POSITION kD = {EfiKeyC3, 0x20};
constexpr KEY_POSITION kF = {EfiKeyC4, 0x21};
constexpr KEY_POSITION kG = {EfiKeyC5, 0x22};
constexpr KEY_POSITION kH = {EfiKeyC6, 0x23};
constexpr KEY_POSITION kJ = {EfiKeyC7, 0x24};
constexpr KEY_POSITION kK = {EfiKeyC8, 0x25};
constexpr KEY_POSITION kL = {EfiKeyC9, 0x26};
constexpr KEY_POSITION kSemicolon = {EfiKeyC10, 0x27};
constexpr KEY_POSITION kQuote = {EfiKeyC11, 0x28};

constexpr KEY_POSITION kZ = {EfiKeyB1, 0x2C};
constexpr KEY_POSITION kX = {EfiKeyB2, 0x2D};
constexpr KEY_POSITION kC = {EfiKeyB3, 0x2E};
constexpr KEY_POSITION kV = {EfiKeyB4, 0x2F};
constexpr KEY_POSITION kB = {EfiKeyB5, 0x30};
constexpr KEY_POSITION kN = {EfiKeyB6, 0x31};
constexpr KEY_POSITION kM = {EfiKeyB7, 0x32};
constexpr KEY_POSITION kComma = {EfiKeyB8, 0x33};
constexpr KEY_POSITION kPeriod = {EfiKeyB9, 0x34};
constexpr KEY_POSITION kSlash = {EfiKeyB10, 0x35};

constexpr KEY_POSITION kSpace = {EfiKeySpaceBar, 0x39};

// The three control characters that have a key of their own.
constexpr KEY_POSITION kBackspace = {EfiKeyBackSpace, 0x0E};
constexpr KEY_POSITION kTab = {EfiKeyTab, 0x0F};
// Enter closes row C, hence a C position; its scan code 0x1C directly follows the 0x1B of
// kRightBracket.
constexpr KEY_POSITION kEnter = {EfiKeyC12, 0x1C};

// Adding a control code from 0x01 to 0x1A gives a lower-case letter: 0x03 becomes 0x63, "c".
constexpr CHAR16 kCtrlLetterBase = 0x60;

constexpr CONTROL_KEY Plain(CHAR16 Code) { return {static_cast<UINT8>(Code), static_cast<UINT8>(Code), FALSE}; }
constexpr CONTROL_KEY CtrlLetter(CHAR16 Code) {
  return {static_cast<UINT8>(Code), static_cast<UINT8>(kCtrlLetterBase + Code), TRUE};
}

}  // namespace

// CompleteKey indexes this table directly with the character, so each row must stand at its own
// code. Backspace, tab and carriage return arrive as the same codes as Ctrl-H, Ctrl-I and Ctrl-M;
// the plain rows settle this in favour of the key of their own. 0x00 and 0x0A are plain too, but
// CharKeyPosition has no position for them. The extern declaration in the header is what gives
// this constexpr array external linkage.
constexpr CONTROL_KEY ControlKeyTable[LAST_CONTROL_KEY_CODE + 1] = {
    Plain(0x00),      CtrlLetter(0x01), CtrlLetter(0x02), CtrlLetter(0x03), CtrlLetter(0x04),
    CtrlLetter(0x05), CtrlLetter(0x06), CtrlLetter(0x07), Plain(0x08),      Plain(0x09),
    Plain(0x0A),      CtrlLetter(0x0B), CtrlLetter(0x0C), Plain(0x0D),      CtrlLetter(0x0E),
    CtrlLetter(0x0F), CtrlLetter(0x10), CtrlLetter(0x11), CtrlLetter(0x12), CtrlLetter(0x13),
    CtrlLetter(0x14), CtrlLetter(0x15), CtrlLetter(0x16), CtrlLetter(0x17), CtrlLetter(0x18),
    CtrlLetter(0x19), CtrlLetter(0x1A),
};

// A shifted character repeats the constant of its key: "@" is 0x40, index 32, and gives k2, the
// same position as "2" at index 18. Rows must stay in character order, since the lookup computes
// the index and compares nothing.
constexpr KEY_POSITION PrintableKeyTable[LAST_PRINTABLE_CHAR - FIRST_PRINTABLE_CHAR + 1] = {
    // 0x20: space ! " # $ % & ' ( ) * + , - . /
    kSpace, k1, kQuote, k3, k4, k5, k7, kQuote, k9, k0, k8, kEquals, kComma, kMinus, kPeriod, kSlash,
    // 0x30: 0 to 9
    k0, k1, k2, k3, k4, k5, k6, k7, k8, k9,
    // 0x3A: : ; < = > ? @
    kSemicolon, kSemicolon, kComma, kEquals, kPeriod, kSlash, k2,
    // 0x41: A to Z
    kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK, kL, kM,
    kN, kO, kP, kQ, kR, kS, kT, kU, kV, kW, kX, kY, kZ,
    // 0x5B: [ \ ] ^ _ `
    kLeftBracket, kBackslash, kRightBracket, k6, kMinus, kBackquote,
    // 0x61: a to z
    kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK, kL, kM,
    kN, kO, kP, kQ, kR, kS, kT, kU, kV, kW, kX, kY, kZ,
    // 0x7B: { | } ~
    kLeftBracket, kBackslash, kRightBracket, kBackquote,
};

// Rows are found by comparison, so their order is free except for the closing SCAN_NULL row, which
// has to come last.
constexpr SCAN_CODE_KEY ScanCodeKeyTable[24] = {
    {SCAN_UP, {EfiKeyUpArrow, 0x48}},
    {SCAN_DOWN, {EfiKeyDownArrow, 0x50}},
    {SCAN_RIGHT, {EfiKeyRightArrow, 0x4D}},
    {SCAN_LEFT, {EfiKeyLeftArrow, 0x4B}},
    {SCAN_HOME, {EfiKeyHome, 0x47}},
    {SCAN_END, {EfiKeyEnd, 0x4F}},
    {SCAN_INSERT, {EfiKeyIns, 0x52}},
    {SCAN_DELETE, {EfiKeyDel, 0x53}},
    {SCAN_PAGE_UP, {EfiKeyPgUp, 0x49}},
    {SCAN_PAGE_DOWN, {EfiKeyPgDn, 0x51}},
    {SCAN_F1, {EfiKeyF1, 0x3B}},
    {SCAN_F2, {EfiKeyF2, 0x3C}},
    {SCAN_F3, {EfiKeyF3, 0x3D}},
    {SCAN_F4, {EfiKeyF4, 0x3E}},
    {SCAN_F5, {EfiKeyF5, 0x3F}},
    {SCAN_F6, {EfiKeyF6, 0x40}},
    {SCAN_F7, {EfiKeyF7, 0x41}},
    {SCAN_F8, {EfiKeyF8, 0x42}},
    {SCAN_F9, {EfiKeyF9, 0x43}},
    {SCAN_F10, {EfiKeyF10, 0x44}},
    {SCAN_F11, {EfiKeyF11, 0x85}},
    {SCAN_F12, {EfiKeyF12, 0x86}},
    {SCAN_ESC, {EfiKeyEsc, 0x01}},
    {SCAN_NULL, {0, 0}},
};

namespace {

constexpr bool ControlRowsInCodeOrder() {
  for (UINTN Code = 0; Code <= LAST_CONTROL_KEY_CODE; Code++) {
    if (ControlKeyTable[Code].Code != Code) return false;
  }
  return true;
}
// Every printable character has a key (no row was left to zero fill).
constexpr bool EveryPrintableHasAKey() {
  for (const KEY_POSITION& Position : PrintableKeyTable) {
    if (Position.Ps2ScanCode == 0) return false;
  }
  return true;
}
static_assert(ControlRowsInCodeOrder());
static_assert(EveryPrintableHasAKey());
constexpr UINTN kScanCodeRows = 23;
// Row n holds scan code n + 1, so that a scan code finds its row without a search.
constexpr bool ScanRowsInCodeOrder() {
  for (UINTN Row = 0; Row < kScanCodeRows; Row++) {
    if (ScanCodeKeyTable[Row].ScanCode != Row + 1) return false;
  }
  return ScanCodeKeyTable[kScanCodeRows].ScanCode == SCAN_NULL;
}
static_assert(ScanRowsInCodeOrder() && ScanCodeKeyTable[kScanCodeRows - 1].ScanCode == SCAN_ESC);
// Every EFI_KEY value the tables use fits a byte.
static_assert(EfiKeyPause <= 0xFF);

}  // namespace

const KEY_POSITION* ScanCodeKeyPosition(UINT16 ScanCode) {
  // Scan code 0 wraps around to a large row number and is refused with the others.
  const UINTN Row = static_cast<UINTN>(ScanCode) - 1;
  return Row < kScanCodeRows ? &ScanCodeKeyTable[Row].Position : nullptr;
}

// CompleteKey calls this after translating control codes, so Ctrl-C arrives as "c" and gets the
// position of kC.
const KEY_POSITION* CharKeyPosition(CHAR16 Char) {
  // Both bounds protect the index: 0x1F would fall before the table and 0x7F, index 95, just past
  // its end.
  if (Char >= FIRST_PRINTABLE_CHAR && Char <= LAST_PRINTABLE_CHAR) {
    return &PrintableKeyTable[Char - FIRST_PRINTABLE_CHAR];
  }
  if (Char == CHAR_BACKSPACE) return &kBackspace;
  if (Char == CHAR_TAB) return &kTab;
  if (Char == CHAR_CARRIAGE_RETURN) return &kEnter;
  // Reached by 0x00, line feed, 0x1B, 0x7F and everything above, such as accented letters.
  return nullptr;
}
