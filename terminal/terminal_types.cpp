#include "terminal/terminal_types.h"

#include "include/uefi/terminal_guids.h"

namespace {

constexpr VENDOR_DEVICE_PATH TypeNode(const EFI_GUID& Guid) {
  return {{MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}}, Guid};
}
constexpr VENDOR_DEVICE_PATH kNoNode = {};

}  // namespace

constexpr TERMINAL_TYPE TerminalTypeTable[TerminalTypeCount + 1] = {
    {TypeNode(EFI_VT_100_GUID), FALSE, "VT100", TranslatorVt100, DecoderBytes},
    {TypeNode(EFI_VT_100_PLUS_GUID), TRUE, "VT100+", TranslatorVt100, DecoderBytes},
    {TypeNode(EFI_VT_UTF8_GUID), TRUE, "VT-UTF8", TranslatorVtUtf8, DecoderUtf8Chars},
    {TypeNode(EFI_PC_ANSI_GUID), TRUE, "PC-ANSI", TranslatorPcAnsi, DecoderBytes},
    // A number that names no type.
    {kNoNode, FALSE, "unknown", TranslatorVt100, DecoderNothing},
};

namespace {

constexpr bool SameGuid(const EFI_GUID& A, const EFI_GUID& B) {
  if (A.Data1 != B.Data1 || A.Data2 != B.Data2 || A.Data3 != B.Data3) return false;
  for (UINTN Index = 0; Index < sizeof(A.Data4); Index++) {
    if (A.Data4[Index] != B.Data4[Index]) return false;
  }
  return true;
}

// Every type has a 20-byte messaging vendor node of a GUID no other type has, a
// translator and a decoder, and a name.
constexpr bool TypeRowsAreWellFormed() {
  for (UINT32 Type = 0; Type < TerminalTypeCount; Type++) {
    const TERMINAL_TYPE& Row = TerminalTypeTable[Type];
    if (Row.Node.Header.Type != MESSAGING_DEVICE_PATH || Row.Node.Header.SubType != MSG_VENDOR_DP) return false;
    if (Row.Node.Header.Length[0] != sizeof(VENDOR_DEVICE_PATH) || Row.Node.Header.Length[1] != 0) return false;
    if (Row.Decode == DecoderNothing || Row.Name[0] == 0) return false;
    for (UINT32 Other = 0; Other < Type; Other++) {
      if (SameGuid(Row.Node.Guid, TerminalTypeTable[Other].Node.Guid)) return false;
    }
  }
  return true;
}
// The row of an unknown type names none, decodes nothing and is driven as the most
// limited type.
constexpr bool UnknownRowIsTheMostLimited() {
  const TERMINAL_TYPE& Row = TerminalTypeTable[TerminalTypeCount];
  const TERMINAL_TYPE& Vt100 = TerminalTypeTable[TerminalTypeVt100];
  return Row.Node.Header.Type == 0 && Row.Translate == Vt100.Translate && Row.SendsColours == Vt100.SendsColours &&
         Row.Decode == DecoderNothing;
}
static_assert(sizeof(TERMINAL_TYPE) == 31);
static_assert(TypeRowsAreWellFormed(),
              "TerminalTypeTable: one row per type, in the order of the numbers, each with a node of its own GUID");
static_assert(UnknownRowIsTheMostLimited(), "TerminalTypeTable: the last row drives an unknown type as a VT100");

}  // namespace

UINT32 TerminalTypeOfSetting(UINT8 Value) { return Value < TerminalTypeCount ? Value : TerminalTypeVt100; }

const TERMINAL_TYPE* TerminalTypeOf(UINT32 TerminalType) {
  return &TerminalTypeTable[TerminalType < TerminalTypeCount ? TerminalType : TerminalTypeCount];
}

const VENDOR_DEVICE_PATH* TerminalTypeNode(UINT32 TerminalType) {
  const TERMINAL_TYPE* Row = TerminalTypeOf(TerminalType);
  return Row->Node.Header.Type != 0 ? &Row->Node : nullptr;
}
