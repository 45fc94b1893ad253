#include "terminal/terminal_record.h"

#include "core/device_path_util.h"
#include "core/globals.h"
#include "core/memory.h"
#include "terminal/input/text_input.h"
#include "terminal/output/text_modes.h"
#include "terminal/output/text_output.h"
#include "terminal/terminal_types.h"
#include "include/uefi/device_path.h"

namespace {

constexpr INT32 kStartAttribute = EFI_TEXT_ATTR(EFI_WHITE, EFI_BLACK);

// Tests the declared length too, because callers go on to read or overwrite the GUID: a vendor
// node of 4 bytes, a bare header, is refused, while one of 20 bytes or more passes.
bool IsVendorMessagingNode(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return Node->Type == MESSAGING_DEVICE_PATH && Node->SubType == MSG_VENDOR_DP &&
         NodeLength(Node) >= sizeof(VENDOR_DEVICE_PATH);
}

VOID FillOutputProtocol(TERMINAL_DEVICE* Terminal, BOOLEAN WideMode) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL& Output = Terminal->SimpleTextOutput;
  Output.Reset = Reset;
  Output.OutputString = OutputString;
  Output.TestString = TestString;
  Output.QueryMode = QueryMode;
  Output.SetMode = SetMode;
  Output.SetAttribute = SetAttribute;
  Output.ClearScreen = ClearScreen;
  Output.SetCursorPosition = SetCursorPosition;
  Output.EnableCursor = EnableCursor;
  Output.Mode = &Terminal->SimpleTextOutputMode;

  EFI_SIMPLE_TEXT_OUTPUT_MODE& Mode = Terminal->SimpleTextOutputMode;
  // MaxMode is a count, not the highest mode number: with the three modes of a wide terminal, 2 is
  // the last valid one.
  Mode.MaxMode = WideMode ? MAX_MODE_WITH_WIDE : MAX_MODE_STANDARD;
  Mode.Mode = 0;
  Mode.Attribute = kStartAttribute;
  Mode.CursorColumn = 0;
  Mode.CursorRow = 0;
  Mode.CursorVisible = TRUE;
}

}  // namespace

BOOLEAN NamesTerminalType(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  if (!IsVendorMessagingNode(Node)) return FALSE;
  const EFI_GUID& Guid = reinterpret_cast<const VENDOR_DEVICE_PATH*>(Node)->Guid;
  for (UINT32 Type = 0; Type < TerminalTypeCount; Type++) {
    if (CompareGuid16(&Guid, &TerminalTypeTable[Type].Node.Guid) == 0) return TRUE;
  }
  return FALSE;
}

VOID FillTerminalRecord(TERMINAL_DEVICE* Terminal, const TERMINAL_PORT_OPTIONS& Options,
                        EFI_SERIAL_IO_PROTOCOL* SerialIo) {
  SetTerminalInputMembers(Terminal);
  FillOutputProtocol(Terminal, Options.WideMode);
  Terminal->ToggleState = EFI_TOGGLE_STATE_VALID;
  Terminal->TerminalType = Options.TerminalType;
  Terminal->PlainTextOutput = Options.PlainTextOutput;
  Terminal->KeySet = Options.KeySet;
  Terminal->EscapeRoot = Options.EscapeKeys ? EscapeRootShort : EscapeRootBasic;
  Terminal->SerialIo = SerialIo;
}

EFI_STATUS BuildTerminalDevicePath(TERMINAL_DEVICE* Terminal, const EFI_DEVICE_PATH_PROTOCOL* ControllerPath,
                                   EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  // Null for a type of 4 or above. A caller's node then keeps its own GUID, and without a caller's
  // node AppendDevicePathNode is given null.
  const VENDOR_DEVICE_PATH* TypeNode = TerminalTypeNode(Terminal->TerminalType);
  const EFI_DEVICE_PATH_PROTOCOL* Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(TypeNode);
  if (RemainingDevicePath != nullptr) {
    if (!IsVendorMessagingNode(RemainingDevicePath)) return EFI_DEVICE_ERROR;
    if (TypeNode != nullptr) {
      // Only the GUID is replaced. The header and whatever follows the GUID stay, so the node's
      // declared length still holds.
      CopyBytes(&reinterpret_cast<VENDOR_DEVICE_PATH*>(RemainingDevicePath)->Guid, &TypeNode->Guid, sizeof(EFI_GUID));
    }
    Node = RemainingDevicePath;
  }
  Terminal->DevicePath = AppendDevicePathNode(ControllerPath, Node);
  return Terminal->DevicePath != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// If Child points to a null handle, firmware creates one and stores it there. The call works as a
// whole: when one interface cannot be installed, those before it are taken off again.
EFI_STATUS InstallTerminalProtocols(TERMINAL_DEVICE* Terminal, EFI_HANDLE* Child) {
  return gBS->InstallMultipleProtocolInterfaces(
      Child, &gEfiDevicePathProtocolGuid, Terminal->DevicePath, &gEfiSimpleTextInProtocolGuid, &Terminal->SimpleInput,
      &gEfiSimpleTextInputExProtocolGuid, &Terminal->SimpleInputEx, &gKeyPositionInputProtocolGuid,
      &Terminal->KeyPositionInput, &gEfiSimpleTextOutProtocolGuid, &Terminal->SimpleTextOutput, nullptr);
}

// The pairs must match those installed. If one cannot be removed, firmware puts back those already
// taken off, so after an error the child still uses the record.
EFI_STATUS UninstallTerminalProtocols(TERMINAL_DEVICE* Terminal, EFI_HANDLE Child) {
  return gBS->UninstallMultipleProtocolInterfaces(
      Child, &gEfiDevicePathProtocolGuid, Terminal->DevicePath, &gEfiSimpleTextInProtocolGuid, &Terminal->SimpleInput,
      &gEfiSimpleTextInputExProtocolGuid, &Terminal->SimpleInputEx, &gKeyPositionInputProtocolGuid,
      &Terminal->KeyPositionInput, &gEfiSimpleTextOutProtocolGuid, &Terminal->SimpleTextOutput, nullptr);
}

// The path goes first, as its pointer lies in the record. It is null when building it failed or
// was never reached.
VOID FreeTerminalRecord(TERMINAL_DEVICE* Terminal) {
  if (Terminal->DevicePath != nullptr) gBS->FreePool(Terminal->DevicePath);
  gBS->FreePool(Terminal);
}
