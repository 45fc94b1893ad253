// The terminal driver's binding: a terminal on every usable serial port that the
// platform's setup knows, with a child handle carrying the terminal's device path,
// its three input protocols and its output protocol.
#include "terminal/terminal_binding.h"

#include "acpi/spcr_port.h"
#include "core/device_path_util.h"
#include "core/globals.h"
#include "core/inventory.h"
#include "core/memory.h"
#include "records/record_from.h"
#include "records/terminal_device.h"
#include "serial/serial_driver.h"
#include "terminal/input/text_input.h"
#include "terminal/output/text_output.h"
#include "terminal/port_settings.h"
#include "terminal/port_slot.h"
#include "terminal/terminal_table.h"
#include "terminal/terminal_types.h"
#include "uefi/device_path.h"
#include "uefi/key_position_input.h"
#include "uefi/serial_io.h"
#include "uefi/simple_text_in.h"
#include "uefi/simple_text_in_ex.h"
#include "uefi/simple_text_out.h"

namespace {

constexpr UINT32 kReceiveFifoDepth = 16;
constexpr UINT32 kSerialTimeout = 0;  // the device's default
constexpr INT32 kWideMaxMode = 3;
constexpr INT32 kNarrowMaxMode = 1;
constexpr INT32 kStartAttribute = EFI_TEXT_ATTR(EFI_WHITE, EFI_BLACK);

bool IsVendorMessagingNode(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  return Node->Type == MESSAGING_DEVICE_PATH && Node->SubType == MSG_VENDOR_DP;
}

bool HasVendorGuid(const EFI_DEVICE_PATH_PROTOCOL* Node) { return NodeLength(Node) >= sizeof(VENDOR_DEVICE_PATH); }

// A vendor node whose GUID names one of the four terminal types.
bool NamesTerminalType(const EFI_DEVICE_PATH_PROTOCOL* Node) {
  if (!IsVendorMessagingNode(Node) || !HasVendorGuid(Node)) return false;
  const EFI_GUID& Guid = reinterpret_cast<const VENDOR_DEVICE_PATH*>(Node)->Guid;
  for (UINT32 Type = 0; Type < TERMINAL_TYPE_COUNT; Type++) {
    if (CompareGuid16(&Guid, &TerminalTypeNodes[Type].Guid) == 0) return true;
  }
  return false;
}

EFI_STATUS OpenSerialIo(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, EFI_HANDLE Opener, UINT32 Attributes,
                        EFI_SERIAL_IO_PROTOCOL** SerialIo) {
  return gBS->OpenProtocol(Controller, &gEfiSerialIoProtocolGuid, reinterpret_cast<VOID**>(SerialIo),
                           This->DriverBindingHandle, Opener, Attributes);
}

EFI_STATUS CloseSerialIo(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, EFI_HANDLE Opener) {
  return gBS->CloseProtocol(Controller, &gEfiSerialIoProtocolGuid, This->DriverBindingHandle, Opener);
}

// The serial console table step runs on the first start of each port slot,
// whatever the port's options say and whether the start then succeeds or not.
VOID RunConsoleTableStepOnce(UINT8 PortSlot, EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller) {
  if (PortSlot == NO_PORT_SLOT) return;
  for (UINTN i = 0; i < PORT_SLOT_LIST_ENTRIES; i++) {
    if (PortSlotList[i] == PortSlot) return;
  }
  PublishSpcrForPort(PortSlot, This, Controller);
  if (PortSlotCount < PORT_SLOT_LIST_ENTRIES) PortSlotList[PortSlotCount++] = PortSlot;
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
  Mode.MaxMode = WideMode ? kWideMaxMode : kNarrowMaxMode;
  Mode.Mode = 0;
  Mode.Attribute = kStartAttribute;
  Mode.CursorColumn = 0;
  Mode.CursorRow = 0;
  Mode.CursorVisible = TRUE;
}

// The record arrives zero-filled, so the key queue is empty and every event null.
VOID FillRecord(TERMINAL_DEVICE* Terminal, const TERMINAL_PORT_OPTIONS& Options, EFI_SERIAL_IO_PROTOCOL* SerialIo) {
  SetTerminalInputMembers(Terminal);
  FillOutputProtocol(Terminal, Options.WideMode);
  Terminal->ToggleState = EFI_TOGGLE_STATE_VALID;
  Terminal->TerminalType = Options.TerminalType;
  Terminal->PlainTextOutput = Options.PlainTextOutput;
  Terminal->KeySet = Options.KeySet;
  Terminal->EscapeRoot = Options.EscapeKeys ? EscapeRootShort : EscapeRootBasic;
  Terminal->SerialIo = SerialIo;
}

// The child's path: the controller's path and the node of the terminal's type. A
// caller's node is rewritten, in its own buffer, to the type the port is set to.
EFI_STATUS BuildDevicePath(TERMINAL_DEVICE* Terminal, const EFI_DEVICE_PATH_PROTOCOL* ControllerPath,
                           EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  const EFI_DEVICE_PATH_PROTOCOL* Node = nullptr;
  const VENDOR_DEVICE_PATH* TypeNode = TerminalTypeNode(Terminal->TerminalType);
  if (RemainingDevicePath == nullptr) {
    Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(TypeNode);
  } else {
    if (!IsVendorMessagingNode(RemainingDevicePath) || !HasVendorGuid(RemainingDevicePath)) return EFI_DEVICE_ERROR;
    if (TypeNode != nullptr) {
      CopyBytes(&reinterpret_cast<VENDOR_DEVICE_PATH*>(RemainingDevicePath)->Guid, &TypeNode->Guid, sizeof(EFI_GUID));
    }
    Node = RemainingDevicePath;
  }
  Terminal->DevicePath = AppendDevicePathNode(ControllerPath, Node);
  return Terminal->DevicePath != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS InstallTerminalProtocols(TERMINAL_DEVICE* Terminal, EFI_HANDLE* Child) {
  return gBS->InstallMultipleProtocolInterfaces(
      Child, &gEfiDevicePathProtocolGuid, Terminal->DevicePath, &gEfiSimpleTextInProtocolGuid, &Terminal->SimpleInput,
      &gEfiSimpleTextInputExProtocolGuid, &Terminal->SimpleInputEx, &gKeyPositionInputProtocolGuid,
      &Terminal->KeyPositionInput, &gEfiSimpleTextOutProtocolGuid, &Terminal->SimpleTextOutput, nullptr);
}

EFI_STATUS UninstallTerminalProtocols(TERMINAL_DEVICE* Terminal, EFI_HANDLE Child) {
  return gBS->UninstallMultipleProtocolInterfaces(
      Child, &gEfiDevicePathProtocolGuid, Terminal->DevicePath, &gEfiSimpleTextInProtocolGuid, &Terminal->SimpleInput,
      &gEfiSimpleTextInputExProtocolGuid, &Terminal->SimpleInputEx, &gKeyPositionInputProtocolGuid,
      &Terminal->KeyPositionInput, &gEfiSimpleTextOutProtocolGuid, &Terminal->SimpleTextOutput, nullptr);
}

// Programs the line as Setup asks; a port without settings keeps what it has.
EFI_STATUS ApplyLineSettings(TERMINAL_DEVICE* Terminal, UINT8 PortSlot) {
  if (PortSlot == NO_PORT_SLOT) return EFI_SUCCESS;
  TERMINAL_PORT_SETTINGS Settings;
  GetPortSerialSettings(PortSlot, &Settings);
  EFI_SERIAL_IO_PROTOCOL* SerialIo = Terminal->SerialIo;
  EFI_STATUS Status = SerialIo->SetAttributes(SerialIo, Settings.BaudRate, kReceiveFifoDepth, kSerialTimeout,
                                              static_cast<EFI_PARITY_TYPE>(Settings.Parity), Settings.DataBits,
                                              static_cast<EFI_STOP_BITS_TYPE>(Settings.StopBits));
  if (EFI_ERROR(Status)) return Status;
  return SerialIo->SetControl(SerialIo, Settings.Control);
}

// Returns the TerminalTable entry that holds the record, or TERMINAL_TABLE_ENTRIES.
UINTN TerminalTableIndex(const TERMINAL_DEVICE* Terminal) {
  UINTN i = 0;
  while (i < TERMINAL_TABLE_ENTRIES && TerminalTable[i] != Terminal) i++;
  return i;
}

// A fifth terminal is not listed; it works all the same.
VOID EnterTerminalTable(TERMINAL_DEVICE* Terminal) {
  const UINTN Free = TerminalTableIndex(nullptr);
  if (Free < TERMINAL_TABLE_ENTRIES) TerminalTable[Free] = Terminal;
}

VOID FreeTerminalRecord(TERMINAL_DEVICE* Terminal) {
  if (Terminal->DevicePath != nullptr) gBS->FreePool(Terminal->DevicePath);
  gBS->FreePool(Terminal);
}

// What Start holds while it builds a terminal, so that a failure can let go of it.
struct START_STATE {
  EFI_DRIVER_BINDING_PROTOCOL* This;
  EFI_HANDLE Controller;
  TERMINAL_DEVICE* Terminal;
  BOOLEAN SerialIoOpened;
  EFI_HANDLE Child;
};

// The common failure exit: the port is let go and the record freed.
EFI_STATUS AbandonStart(START_STATE& State, EFI_STATUS Status) {
  if (State.SerialIoOpened) CloseSerialIo(State.This, State.Controller, State.Controller);
  if (State.Terminal != nullptr) FreeTerminalRecord(State.Terminal);
  return Status == EFI_OUT_OF_RESOURCES ? EFI_OUT_OF_RESOURCES : EFI_DEVICE_ERROR;
}

// Takes the installed terminal down again after its line could not be set up. When
// anything refuses, the record stays, since installed interfaces may still point to it.
EFI_STATUS UndoInstalledTerminal(START_STATE& State, BOOLEAN ChildOpened) {
  if (ChildOpened && EFI_ERROR(CloseSerialIo(State.This, State.Controller, State.Child))) return EFI_DEVICE_ERROR;
  if (EFI_ERROR(UninstallTerminalProtocols(State.Terminal, State.Child))) return EFI_DEVICE_ERROR;
  if (EFI_ERROR(CloseTerminalInputEvents(State.Terminal))) return EFI_DEVICE_ERROR;
  return AbandonStart(State, EFI_DEVICE_ERROR);
}

// Builds, installs and programs the terminal once the port is identified and its
// options known.
EFI_STATUS StartTerminal(START_STATE& State, UINT8 PortSlot, const TERMINAL_PORT_OPTIONS& Options,
                         EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  State.Terminal = static_cast<TERMINAL_DEVICE*>(AllocateZeroBuffer(sizeof(TERMINAL_DEVICE)));
  if (State.Terminal == nullptr) return EFI_OUT_OF_RESOURCES;

  EFI_SERIAL_IO_PROTOCOL* SerialIo = nullptr;
  if (EFI_ERROR(OpenSerialIo(State.This, State.Controller, State.Controller, EFI_OPEN_PROTOCOL_BY_DRIVER, &SerialIo))) {
    return AbandonStart(State, EFI_DEVICE_ERROR);
  }
  State.SerialIoOpened = TRUE;
  if (SerialPortIsUnusable(SerialIo)) return AbandonStart(State, EFI_DEVICE_ERROR);

  // Registrations made through terminals started before are dropped with every new
  // terminal; their handles are no longer valid.
  DropAllKeyNotifications();

  TERMINAL_DEVICE* Terminal = State.Terminal;
  FillRecord(Terminal, Options, SerialIo);

  EFI_DEVICE_PATH_PROTOCOL* ControllerPath = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(State.Controller, &gEfiDevicePathProtocolGuid,
                                        reinterpret_cast<VOID**>(&ControllerPath), State.This->DriverBindingHandle,
                                        State.Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) return AbandonStart(State, EFI_DEVICE_ERROR);
  Status = BuildDevicePath(Terminal, ControllerPath, RemainingDevicePath);
  if (EFI_ERROR(Status)) return AbandonStart(State, Status);

  if (EFI_ERROR(CreateTerminalInputEvents(Terminal))) return AbandonStart(State, EFI_DEVICE_ERROR);
  if (EFI_ERROR(InstallTerminalProtocols(Terminal, &State.Child))) {
    CloseTerminalInputEvents(Terminal);
    return AbandonStart(State, EFI_DEVICE_ERROR);
  }

  EFI_SERIAL_IO_PROTOCOL* ChildSerialIo = nullptr;
  const BOOLEAN ChildOpened = !EFI_ERROR(
      OpenSerialIo(State.This, State.Controller, State.Child, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, &ChildSerialIo));

  if (EFI_ERROR(ApplyLineSettings(Terminal, PortSlot))) return UndoInstalledTerminal(State, ChildOpened);

  EnterTerminalTable(Terminal);
  if (PortSlot != NO_PORT_SLOT || ChildOpened) {
    Terminal->SimpleTextOutput.ClearScreen(&Terminal->SimpleTextOutput);
  }
  return EFI_SUCCESS;
}

// Stops the terminal on Child: the child's protocols are removed, the events
// closed and the record with its device path freed.
EFI_STATUS StopTerminal(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, EFI_HANDLE Child) {
  if (EFI_ERROR(CloseSerialIo(This, Controller, Child))) return EFI_DEVICE_ERROR;

  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* SimpleInput = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(Child, &gEfiSimpleTextInProtocolGuid, reinterpret_cast<VOID**>(&SimpleInput),
                                        This->DriverBindingHandle, Child, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status) || SimpleInput == nullptr) return EFI_DEVICE_ERROR;
  TERMINAL_DEVICE* Terminal = RecordFrom<&TERMINAL_DEVICE::SimpleInput>(SimpleInput);

  const UINTN Entry = TerminalTableIndex(Terminal);
  if (Entry < TERMINAL_TABLE_ENTRIES) TerminalTable[Entry] = nullptr;

  if (EFI_ERROR(UninstallTerminalProtocols(Terminal, Child))) {
    // The terminal stays in service: it keeps its hold on the port for its child,
    // so that the port cannot be released under it, and its place in the table.
    EFI_SERIAL_IO_PROTOCOL* SerialIo = nullptr;
    OpenSerialIo(This, Controller, Child, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, &SerialIo);
    if (Entry < TERMINAL_TABLE_ENTRIES) TerminalTable[Entry] = Terminal;
    return EFI_DEVICE_ERROR;
  }
  if (EFI_ERROR(CloseTerminalInputEvents(Terminal))) return EFI_DEVICE_ERROR;
  FreeTerminalRecord(Terminal);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI TerminalDriverSupported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                          EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  EFI_SERIAL_IO_PROTOCOL* SerialIo = nullptr;
  if (EFI_ERROR(OpenSerialIo(This, ControllerHandle, ControllerHandle, EFI_OPEN_PROTOCOL_BY_DRIVER, &SerialIo))) {
    return EFI_UNSUPPORTED;
  }
  if (EFI_ERROR(CloseSerialIo(This, ControllerHandle, ControllerHandle))) return EFI_UNSUPPORTED;
  if (EFI_ERROR(gBS->OpenProtocol(ControllerHandle, &gEfiDevicePathProtocolGuid, nullptr, This->DriverBindingHandle,
                                  ControllerHandle, EFI_OPEN_PROTOCOL_TEST_PROTOCOL))) {
    return EFI_UNSUPPORTED;
  }
  if (RemainingDevicePath == nullptr) return EFI_SUCCESS;
  return NamesTerminalType(RemainingDevicePath) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI TerminalDriverStart(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                      EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  UINT8 PortSlot = NO_PORT_SLOT;
  if (EFI_ERROR(GetTerminalPortSlot(This, ControllerHandle, &PortSlot))) return EFI_DEVICE_ERROR;
  RunConsoleTableStepOnce(PortSlot, This, ControllerHandle);

  TERMINAL_PORT_OPTIONS Options;
  if (EFI_ERROR(GetPortOptions(PortSlot, &Options))) return EFI_DEVICE_ERROR;

  START_STATE State = {This, ControllerHandle, nullptr, FALSE, nullptr};
  return StartTerminal(State, PortSlot, Options, RemainingDevicePath);
}

EFI_STATUS EFIAPI TerminalDriverStop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                     UINTN NumberOfChildren, EFI_HANDLE* ChildHandleBuffer) {
  if (NumberOfChildren == 0) {
    return EFI_ERROR(CloseSerialIo(This, ControllerHandle, ControllerHandle)) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
  }
  // A started controller has exactly one child.
  return StopTerminal(This, ControllerHandle, ChildHandleBuffer[0]);
}
