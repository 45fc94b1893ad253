#include "serial/serial_port_kinds.h"

#include "core/controller_path.h"
#include "core/device_path_util.h"
#include "serial/serial_controllers.h"
#include "serial/serial_kind_steps.h"
#include "serial/serial_ports.h"
#include "include/pi/sio.h"
#include "include/uefi/pci_io.h"
#include "include/uefi/platform_serial_port.h"
#include "include/uefi/super_io.h"

namespace {

// In SERIAL_PORT_KIND order, which is the order controllers are tried in. A Super I/O
// device published through both Super I/O protocols is taken through the
// logical-device protocol, whose row comes first.
constexpr SERIAL_PORT_KIND_ROW SerialPortKindTable[] = {
    {.Kind = SerialPortKindPlatform,
     .ControllerProtocol = &gPlatformSerialPortProtocolGuid,
     .Supported = SupportedPlatformPort,
     .Identify = IdentifyPlatformPort,
     .Describe = DescribePlatformPort,
     .ExtendsControllerPath = FALSE,
     .Registers = RegisterAccessIoPortOrMemory,
     .NeedsBaseAddress = TRUE,
     .KeepsInterface = FALSE},
    {.Kind = SerialPortKindPciCardPort,
     .ControllerProtocol = &gPlatformSerialPortProtocolGuid,
     .Supported = nullptr,
     .Identify = nullptr,
     .Describe = DescribePciCardPort,
     .ExtendsControllerPath = FALSE,
     .Registers = RegisterAccessIoPortOrMemory,
     .NeedsBaseAddress = TRUE,
     .KeepsInterface = FALSE},
    {.Kind = SerialPortKindSuperIo,
     .ControllerProtocol = &gSuperIoLogicalDeviceProtocolGuid,
     .Supported = SupportedSuperIoPort,
     .Identify = nullptr,
     .Describe = DescribeSuperIoPort,
     .ExtendsControllerPath = TRUE,
     .Registers = RegisterAccessIoPort,
     .NeedsBaseAddress = TRUE,
     .KeepsInterface = TRUE},
    {.Kind = SerialPortKindPiSuperIo,
     .ControllerProtocol = &gEfiSioProtocolGuid,
     .Supported = SupportedPiSuperIoPort,
     .Identify = nullptr,
     .Describe = DescribePiSuperIoPort,
     .ExtendsControllerPath = TRUE,
     .Registers = RegisterAccessIoPort,
     .NeedsBaseAddress = TRUE,
     .KeepsInterface = FALSE},
    {.Kind = SerialPortKindPciController,
     .ControllerProtocol = &gEfiPciIoProtocolGuid,
     .Supported = SupportedPciController,
     .Identify = nullptr,
     .Describe = DescribePciController,
     .ExtendsControllerPath = TRUE,
     .Registers = RegisterAccessPciBar,
     .NeedsBaseAddress = FALSE,
     .KeepsInterface = FALSE},
};
constexpr UINTN kKindRows = sizeof(SerialPortKindTable) / sizeof(SerialPortKindTable[0]);

// The first row of a protocol opens it; a later row is reached through its Identify.
constexpr BOOLEAN OpensProtocol(UINTN Row) {
  for (UINTN Earlier = 0; Earlier < Row; Earlier++) {
    if (SerialPortKindTable[Earlier].ControllerProtocol == SerialPortKindTable[Row].ControllerProtocol) return FALSE;
  }
  return TRUE;
}

// OpensProtocol of every row, worked out while compiling: Supported, Start and Stop
// walk the rows without comparing protocols again.
struct ROW_FLAGS {
  BOOLEAN Set[kKindRows];
};
constexpr ROW_FLAGS kOpeningRows = [] {
  ROW_FLAGS Flags = {};
  for (UINTN Row = 0; Row < kKindRows; Row++) Flags.Set[Row] = OpensProtocol(Row);
  return Flags;
}();

constexpr UINTN RowsOfProtocol(const EFI_GUID* Protocol) {
  UINTN Count = 0;
  for (const SERIAL_PORT_KIND_ROW& Row : SerialPortKindTable) Count += Row.ControllerProtocol == Protocol ? 1 : 0;
  return Count;
}

// One row per kind, each at its enumerator; every row has a Describe, exactly the
// first row of each protocol a Supported, and that row an Identify when the protocol
// carries more than one kind.
constexpr BOOLEAN TableIsWellFormed() {
  if (kKindRows != SerialPortKindCount) return FALSE;
  for (UINTN Row = 0; Row < kKindRows; Row++) {
    const SERIAL_PORT_KIND_ROW& Kind = SerialPortKindTable[Row];
    const BOOLEAN Opens = OpensProtocol(Row);
    if (static_cast<UINTN>(Kind.Kind) != Row || Kind.Describe == nullptr) return FALSE;
    if ((Kind.Supported != nullptr) != Opens) return FALSE;
    if ((Kind.Identify != nullptr) != (Opens && RowsOfProtocol(Kind.ControllerProtocol) > 1)) return FALSE;
  }
  return TRUE;
}
static_assert(TableIsWellFormed(), "SerialPortKindTable: one row per SERIAL_PORT_KIND, in its order, with the steps its protocol needs");

// The parent path of a port whose child extends the controller's own path.
EFI_STATUS CopyControllerPath(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device) {
  EFI_DEVICE_PATH_PROTOCOL* ControllerPath = nullptr;
  if (EFI_ERROR(GetControllerPath(This, Controller, &ControllerPath))) return EFI_DEVICE_ERROR;
  Device->ParentPath = DuplicateDevicePath(ControllerPath);
  return Device->ParentPath == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

}  // namespace

const SERIAL_PORT_KIND_ROW& KindOf(const SERIAL_PORT_DEVICE* Device) { return SerialPortKindTable[Device->Kind]; }

EFI_STATUS SupportedByKind(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                           EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  for (UINTN Row = 0; Row < kKindRows; Row++) {
    if (!kOpeningRows.Set[Row]) continue;
    const EFI_STATUS Status = SerialPortKindTable[Row].Supported(This, Controller, RemainingDevicePath);
    if (Status != NOT_THIS_KIND) return Status;
  }
  return EFI_UNSUPPORTED;
}

// The first protocol that opens decides the kind. The controller's path is copied
// once, before the first protocol whose child extends it is tried, and serves every
// later such protocol.
EFI_STATUS DescribePort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device) {
  for (UINTN Row = 0; Row < kKindRows; Row++) {
    if (!kOpeningRows.Set[Row]) continue;
    const SERIAL_PORT_KIND_ROW& Opener = SerialPortKindTable[Row];
    if (Opener.ExtendsControllerPath && Device->ParentPath == nullptr) {
      const EFI_STATUS Status = CopyControllerPath(This, Controller, Device);
      if (EFI_ERROR(Status)) return Status;
    }
    VOID* Interface = nullptr;
    if (EFI_ERROR(OpenByDriver(This, Controller, Opener.ControllerProtocol, &Interface))) continue;
    Device->Kind = Opener.Identify != nullptr ? Opener.Identify(Interface, Device) : Opener.Kind;
    return KindOf(Device).Describe(This, Controller, Interface, Device);
  }
  return EFI_DEVICE_ERROR;
}

VOID CloseControllerProtocols(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller) {
  for (UINTN Row = 0; Row < kKindRows; Row++) {
    if (kOpeningRows.Set[Row]) CloseByDriver(This, Controller, SerialPortKindTable[Row].ControllerProtocol);
  }
}

EFI_STATUS ReleaseController(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller) {
  for (UINTN Row = 0; Row < kKindRows; Row++) {
    if (kOpeningRows.Set[Row] && !EFI_ERROR(CloseByDriver(This, Controller, SerialPortKindTable[Row].ControllerProtocol))) {
      return EFI_SUCCESS;
    }
  }
  return EFI_DEVICE_ERROR;
}
