// The terminal driver's binding: a terminal on every usable serial port that the
// platform's setup knows, with a child handle carrying the terminal's device path,
// its three input protocols and its output protocol.
#include "terminal/terminal_binding.h"

#include "acpi/spcr_port.h"
#include "core/controller_path.h"
#include "core/globals.h"
#include "core/inventory.h"
#include "core/memory.h"
#include "core/record_from.h"
#include "include/uefi/device_path.h"
#include "include/uefi/serial_io.h"
#include "include/uefi/simple_text_in.h"
#include "serial/unusable_probe.h"
#include "terminal/input/key_notify.h"
#include "terminal/input/text_input.h"
#include "terminal/port_settings.h"
#include "terminal/port_slot.h"
#include "terminal/terminal_device.h"
#include "terminal/terminal_record.h"
#include "terminal/terminal_table.h"

namespace {

constexpr UINT32 kReceiveFifoDepth = 16;
constexpr UINT32 kSerialTimeout = 0;  // the device's default

EFI_STATUS OpenSerialIo(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, EFI_HANDLE Opener, UINT32 Attributes,
                        EFI_SERIAL_IO_PROTOCOL** SerialIo) {
  return gBS->OpenProtocol(Controller, &gEfiSerialIoProtocolGuid, reinterpret_cast<VOID**>(SerialIo),
                           This->DriverBindingHandle, Opener, Attributes);
}

EFI_STATUS CloseSerialIo(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, EFI_HANDLE Opener) {
  return gBS->CloseProtocol(Controller, &gEfiSerialIoProtocolGuid, This->DriverBindingHandle, Opener);
}

// The serial console table step runs on the first start of each port slot,
// whatever the port's options say and whether the start then succeeds or not, and
// again at a later start while the slot's table is still owed. Without a readable
// Setup the step cannot tell whether the table is asked for this slot: the slot
// stays unlisted, so that its next start runs the step again.
VOID RunConsoleTableStep(UINT8 PortSlot, EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller) {
  if (PortSlot == NO_PORT_SLOT) return;
  const BOOLEAN Seen = PortSlotListed(PortSlot);
  if (Seen && !SpcrTableOwed(PortSlot)) return;
  SPCR_REQUEST Request;
  if (EFI_ERROR(GetSpcrRequest(&Request))) return;
  PublishSpcrForPort(PortSlot, Request, This, Controller);
  if (!Seen) ListPortSlot(PortSlot);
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

// What Start holds while it builds a terminal: one field per thing it acquires, set
// by the step that acquires it as soon as it holds it. Start's one failure exit,
// AbandonStart, releases what the fields name, newest first.
struct START_STATE {
  EFI_DRIVER_BINDING_PROTOCOL* This;
  EFI_HANDLE Controller;
  TERMINAL_DEVICE* Terminal;    // the record, allocated before the first step
  BOOLEAN HoldsPortByDriver;    // the by-driver open of the controller's serial I/O
  BOOLEAN HoldsEvents;          // the record's six events
  EFI_HANDLE Child;             // the child handle with the five protocols, once installed
  BOOLEAN HoldsPortForChild;    // the by-child open of the controller's serial I/O
};

// Lets go of what State holds, newest first, then frees the record. Once the child's
// protocols were installed, interfaces may still point to the record: a refusal to
// take the child down then keeps the record and the port. Whatever caused it, a
// failure after the record exists is a device error; only the record's own
// allocation reports EFI_OUT_OF_RESOURCES.
EFI_STATUS AbandonStart(const START_STATE& State) {
  if (State.Child != nullptr) {
    if (State.HoldsPortForChild && EFI_ERROR(CloseSerialIo(State.This, State.Controller, State.Child))) {
      return EFI_DEVICE_ERROR;
    }
    if (EFI_ERROR(UninstallTerminalProtocols(State.Terminal, State.Child))) return EFI_DEVICE_ERROR;
    if (EFI_ERROR(CloseTerminalInputEvents(State.Terminal))) return EFI_DEVICE_ERROR;
  } else if (State.HoldsEvents) {
    CloseTerminalInputEvents(State.Terminal);
  }
  if (State.HoldsPortByDriver) CloseSerialIo(State.This, State.Controller, State.Controller);
  FreeTerminalRecord(State.Terminal);
  return EFI_DEVICE_ERROR;
}

// Builds, installs and programs the terminal in State's record once the port is
// identified and its options known; State records each thing it takes. Start
// reports every failure here as EFI_DEVICE_ERROR, so the steps only say whether
// they succeeded.
BOOLEAN BuildTerminal(START_STATE& State, UINT8 PortSlot, const TERMINAL_PORT_OPTIONS& Options,
                      EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  EFI_SERIAL_IO_PROTOCOL* SerialIo = nullptr;
  if (EFI_ERROR(OpenSerialIo(State.This, State.Controller, State.Controller, EFI_OPEN_PROTOCOL_BY_DRIVER, &SerialIo))) {
    return FALSE;
  }
  State.HoldsPortByDriver = TRUE;
  if (SerialPortIsUnusable(SerialIo)) return FALSE;

  // Registrations made through terminals started before are dropped with every new
  // terminal; their handles are no longer valid.
  DropAllKeyNotifications();

  TERMINAL_DEVICE* Terminal = State.Terminal;
  FillTerminalRecord(Terminal, Options, SerialIo);

  EFI_DEVICE_PATH_PROTOCOL* ControllerPath = nullptr;
  if (EFI_ERROR(GetControllerPath(State.This, State.Controller, &ControllerPath))) return FALSE;
  if (EFI_ERROR(BuildTerminalDevicePath(Terminal, ControllerPath, RemainingDevicePath))) return FALSE;

  if (EFI_ERROR(CreateTerminalInputEvents(Terminal))) return FALSE;
  State.HoldsEvents = TRUE;
  EFI_HANDLE Child = nullptr;
  if (EFI_ERROR(InstallTerminalProtocols(Terminal, &Child))) return FALSE;
  State.Child = Child;

  // The by-child open may fail without failing Start.
  EFI_SERIAL_IO_PROTOCOL* ChildSerialIo = nullptr;
  State.HoldsPortForChild = !EFI_ERROR(
      OpenSerialIo(State.This, State.Controller, State.Child, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, &ChildSerialIo));

  if (EFI_ERROR(ApplyLineSettings(Terminal, PortSlot))) return FALSE;

  EnterTerminalTable(Terminal);
  if (PortSlot != NO_PORT_SLOT || State.HoldsPortForChild) {
    Terminal->SimpleTextOutput.ClearScreen(&Terminal->SimpleTextOutput);
  }
  return TRUE;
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
  if (Entry < TERMINAL_TABLE_ENTRIES) SetTerminalTableEntry(Entry, nullptr);

  if (EFI_ERROR(UninstallTerminalProtocols(Terminal, Child))) {
    // The terminal stays in service: it keeps its hold on the port for its child,
    // so that the port cannot be released under it, and its place in the table.
    EFI_SERIAL_IO_PROTOCOL* SerialIo = nullptr;
    OpenSerialIo(This, Controller, Child, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, &SerialIo);
    if (Entry < TERMINAL_TABLE_ENTRIES) SetTerminalTableEntry(Entry, Terminal);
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
  RunConsoleTableStep(PortSlot, This, ControllerHandle);

  TERMINAL_PORT_OPTIONS Options;
  if (EFI_ERROR(GetPortOptions(PortSlot, &Options))) return EFI_DEVICE_ERROR;

  START_STATE State = {This, ControllerHandle, nullptr, FALSE, FALSE, nullptr, FALSE};
  State.Terminal = static_cast<TERMINAL_DEVICE*>(AllocateZeroBuffer(sizeof(TERMINAL_DEVICE)));
  if (State.Terminal == nullptr) return EFI_OUT_OF_RESOURCES;
  if (!BuildTerminal(State, PortSlot, Options, RemainingDevicePath)) return AbandonStart(State);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TerminalDriverStop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                     UINTN NumberOfChildren, EFI_HANDLE* ChildHandleBuffer) {
  if (NumberOfChildren == 0) {
    return EFI_ERROR(CloseSerialIo(This, ControllerHandle, ControllerHandle)) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
  }
  // A started controller has exactly one child.
  return StopTerminal(This, ControllerHandle, ChildHandleBuffer[0]);
}
