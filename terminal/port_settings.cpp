#include "terminal/port_settings.h"

#include "core/globals.h"
#include "core/memory.h"
#include "include/image_state.h"
#include "terminal/terminal_types.h"
#include "include/uefi/terminal_guids.h"

IMAGE_STATE UINT8 SetupCopy[SETUP_COPY_SIZE];

namespace {

constexpr CHAR16 kSetupVariableName[] = u"Setup";

constexpr UINT8 kDefaultKeySet = 1;

// Line settings for a port whose Setup variable cannot be read.
constexpr UINT64 kFallbackBaudRate = 115200;
constexpr UINT8 kFallbackDataBits = 8;

// A port without settings (the debugger's port).
constexpr TERMINAL_PORT_OPTIONS kNoSettingsOptions = {
    .TerminalType = TerminalTypePcAnsi,
    .EscapeKeys = TRUE,
    .PlainTextOutput = 0,
    .WideMode = FALSE,
    .KeySet = kDefaultKeySet,
};

UINT8 PortField(UINTN Offset, UINT8 PortSlot) { return SetupCopy[Offset + PortSlot]; }

// An undefined code asks for the device's default rate, as codes 0 to 2 do.
UINT64 BaudRateOfCode(UINT8 Code) { return Code < BAUD_RATE_CODES ? BaudRateTable[Code] : 0; }

UINT32 ControlOfFlow(UINT8 Flow) {
  if (Flow == PORT_FLOW_HARDWARE) return EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE;
  if (Flow == PORT_FLOW_CONTROL_BIT) return PORT_FLOW_CONTROL_BIT_VALUE;
  return 0;
}

}  // namespace

EFI_STATUS ReadSetupVariable() {
  UINTN Size = sizeof(SetupCopy);
  EFI_GUID Guid = gSetupVariableGuid;
  const EFI_STATUS Status = gRT->GetVariable(kSetupVariableName, &Guid, nullptr, &Size, SetupCopy);
  // A failed read leaves what the last good one brought; behind a short variable the
  // bytes are 0, not what a longer one left there.
  if (!EFI_ERROR(Status) && Size < sizeof(SetupCopy)) FillBytes(SetupCopy + Size, 0, sizeof(SetupCopy) - Size);
  return Status;
}

EFI_STATUS GetSpcrRequest(SPCR_REQUEST* Request) {
  const EFI_STATUS Status = ReadSetupVariable();
  if (EFI_ERROR(Status)) return Status;
  Request->Enable = SetupCopy[SETUP_SPCR_ENABLE] != 0 ? TRUE : FALSE;
  Request->PortSlot = SetupCopy[SETUP_SPCR_PORT];
  Request->TerminalType = SetupCopy[SETUP_SPCR_TERMINAL_TYPE];
  Request->BaudRate = SetupCopy[SETUP_SPCR_BAUD_RATE];
  Request->FlowControl = SetupCopy[SETUP_SPCR_FLOW_CONTROL];
  return EFI_SUCCESS;
}

EFI_STATUS GetPortOptions(UINT8 PortSlot, TERMINAL_PORT_OPTIONS* Options) {
  EFI_STATUS Status = ReadSetupVariable();
  if (PortSlot >= SETUP_PORT_SLOTS) {
    *Options = kNoSettingsOptions;
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) return EFI_NOT_FOUND;
  if (PortField(SETUP_PORT_REDIRECTION, PortSlot) == 0) return EFI_UNSUPPORTED;
  Options->TerminalType = TerminalTypeOfSetting(PortField(SETUP_PORT_TERMINAL_TYPE, PortSlot));
  Options->EscapeKeys = PortField(SETUP_PORT_ESCAPE_KEYS, PortSlot) != 0;
  Options->PlainTextOutput = PortField(SETUP_PORT_PLAIN_TEXT, PortSlot) != 0 ? 1 : 0;
  Options->WideMode = PortField(SETUP_PORT_WIDE_MODE, PortSlot) != 0;
  Options->KeySet = PortField(SETUP_PORT_KEY_SET, PortSlot);
  return EFI_SUCCESS;
}

VOID GetPortSerialSettings(UINT8 PortSlot, TERMINAL_PORT_SETTINGS* Settings) {
  UINT8 Flow = 0;
  if (PortSlot < SETUP_PORT_SLOTS && !EFI_ERROR(ReadSetupVariable())) {
    Settings->BaudRate = BaudRateOfCode(PortField(SETUP_PORT_BAUD_RATE, PortSlot));
    Settings->DataBits = PortField(SETUP_PORT_DATA_BITS, PortSlot);
    Settings->Parity = PortField(SETUP_PORT_PARITY, PortSlot);
    Settings->StopBits = PortField(SETUP_PORT_STOP_BITS, PortSlot);
    Flow = PortField(SETUP_PORT_FLOW_CONTROL, PortSlot);
  } else {
    Settings->BaudRate = kFallbackBaudRate;
    Settings->DataBits = kFallbackDataBits;
    Settings->Parity = NoParity;
    Settings->StopBits = OneStopBit;
  }
  Settings->Control = ControlOfFlow(Flow);
}
