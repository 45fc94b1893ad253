#include "serial/serial_port_kinds.h"

#include "core/controller_path.h"
#include "core/device_path_util.h"
#include "include/pi/sio.h"
#include "include/uefi/pci_io.h"
#include "include/uefi/platform_serial_port.h"
#include "include/uefi/super_io.h"
#include "serial/pci_controller_kind.h"
#include "serial/platform_port_kind.h"
#include "serial/serial_controllers.h"
#include "serial/super_io_port_kind.h"
#include "serial/uart_registers.h"

namespace {

// In SERIAL_CONTROLLER_PROTOCOL order, which is the order controllers are tried in.
constexpr SERIAL_CONTROLLER_PROTOCOL_ROW ControllerProtocolTable[] = {
    {.Protocol = SerialProtocolPlatformPort,
     .Guid = gPlatformSerialPortProtocolGuid,
     .OnlyKind = SerialPortKindCount,
     .ExtendsControllerPath = FALSE,
     .KeepsInterface = FALSE},
    {.Protocol = SerialProtocolSuperIo,
     .Guid = gSuperIoLogicalDeviceProtocolGuid,
     .OnlyKind = SerialPortKindSuperIo,
     .ExtendsControllerPath = TRUE,
     .KeepsInterface = TRUE},
    {.Protocol = SerialProtocolPiSuperIo,
     .Guid = gEfiSioProtocolGuid,
     .OnlyKind = SerialPortKindPiSuperIo,
     .ExtendsControllerPath = TRUE,
     .KeepsInterface = FALSE},
    {.Protocol = SerialProtocolPciIo,
     .Guid = gEfiPciIoProtocolGuid,
     .OnlyKind = SerialPortKindPciController,
     .ExtendsControllerPath = TRUE,
     .KeepsInterface = FALSE},
};

// In SERIAL_PORT_KIND order, which follows the order of their protocols.
constexpr SERIAL_PORT_KIND_ROW SerialPortKindTable[] = {
    {.Kind = SerialPortKindPlatform,
     .Protocol = SerialProtocolPlatformPort,
     .Registers = RegisterAccessIoPortOrMemory},
    {.Kind = SerialPortKindPciCardPort,
     .Protocol = SerialProtocolPlatformPort,
     .Registers = RegisterAccessIoPortOrMemory},
    {.Kind = SerialPortKindSuperIo,
     .Protocol = SerialProtocolSuperIo,
     .Registers = RegisterAccessIoPort},
    {.Kind = SerialPortKindPiSuperIo,
     .Protocol = SerialProtocolPiSuperIo,
     .Registers = RegisterAccessIoPort},
    {.Kind = SerialPortKindPciController,
     .Protocol = SerialProtocolPciIo,
     .Registers = RegisterAccessPciBar},
};

constexpr UINTN kProtocolRows = sizeof(ControllerProtocolTable) / sizeof(ControllerProtocolTable[0]);
constexpr UINTN kKindRows = sizeof(SerialPortKindTable) / sizeof(SerialPortKindTable[0]);

constexpr UINTN KindsOf(UINTN Protocol) {
  UINTN Count = 0;
  for (const SERIAL_PORT_KIND_ROW& Kind : SerialPortKindTable) Count += Kind.Protocol == Protocol ? 1 : 0;
  return Count;
}

// One row per kind and per protocol, each at its enumerator; the kinds in the order
// of their protocols; every protocol with at least one kind, and its one kind or,
// for the platform's port protocol alone, a kind that IdentifyKind finds.
constexpr BOOLEAN TablesAreWellFormed() {
  if (kKindRows != SerialPortKindCount || kProtocolRows != SerialProtocolCount) return FALSE;
  for (UINTN Row = 0; Row < kKindRows; Row++) {
    const SERIAL_PORT_KIND_ROW& Kind = SerialPortKindTable[Row];
    if (static_cast<UINTN>(Kind.Kind) != Row || Kind.Protocol >= kProtocolRows) return FALSE;
    if (Row > 0 && Kind.Protocol < SerialPortKindTable[Row - 1].Protocol) return FALSE;
  }
  for (UINTN Row = 0; Row < kProtocolRows; Row++) {
    const SERIAL_CONTROLLER_PROTOCOL_ROW& Protocol = ControllerProtocolTable[Row];
    if (static_cast<UINTN>(Protocol.Protocol) != Row) return FALSE;
    const UINTN Kinds = KindsOf(Row);
    const BOOLEAN Identified = Protocol.OnlyKind == SerialPortKindCount;
    if (Kinds == 0 || Identified != (Kinds > 1)) return FALSE;
    if (Identified && Row != SerialProtocolPlatformPort) return FALSE;
    if (!Identified && SerialPortKindTable[Protocol.OnlyKind].Protocol != Row) return FALSE;
  }
  return TRUE;
}
static_assert(TablesAreWellFormed(),
              "the protocol and kind tables: one row per enumerator, in order, with the kinds each protocol has");

// The steps of each protocol and kind are direct calls chosen by a switch rather
// than function pointers in the tables: the image then holds no address that
// loading it at another base would have to relocate.

// Supported's answer for a controller of the protocol, NOT_THIS_KIND for any other.
EFI_STATUS SupportedBy(SERIAL_CONTROLLER_PROTOCOL Protocol, EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                       EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  switch (Protocol) {
    case SerialProtocolPlatformPort:
      return SupportedPlatformPort(This, Controller, RemainingDevicePath);
    case SerialProtocolSuperIo:
      return SupportedSuperIoPort(This, Controller, RemainingDevicePath);
    case SerialProtocolPiSuperIo:
      return SupportedPiSuperIoPort(This, Controller, RemainingDevicePath);
    case SerialProtocolPciIo:
    case SerialProtocolCount:
      break;
  }
  return SupportedPciController(This, Controller, RemainingDevicePath);
}

// Which of the protocol's kinds the port is, once the protocol is open.
SERIAL_PORT_KIND IdentifyKind(const SERIAL_CONTROLLER_PROTOCOL_ROW& Protocol, VOID* Interface,
                              SERIAL_PORT_DEVICE* Device) {
  if (Protocol.OnlyKind != SerialPortKindCount) return Protocol.OnlyKind;
  return IdentifyPlatformPort(Interface, Device);
}

// Fills in the rest of the record of a port of its kind; see DescribePort.
EFI_STATUS DescribeKind(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, VOID* Interface,
                        SERIAL_PORT_DEVICE* Device) {
  switch (static_cast<SERIAL_PORT_KIND>(Device->Kind)) {
    case SerialPortKindPlatform:
      return DescribePlatformPort(This, Controller, Interface, Device);
    case SerialPortKindPciCardPort:
      return DescribePciCardPort(This, Controller, Interface, Device);
    case SerialPortKindSuperIo:
      return DescribeSuperIoPort(This, Controller, Interface, Device);
    case SerialPortKindPiSuperIo:
      return DescribePiSuperIoPort(This, Controller, Interface, Device);
    case SerialPortKindPciController:
    case SerialPortKindCount:
      break;
  }
  return DescribePciController(This, Controller, Interface, Device);
}

// The register path of each kind's access (in REGISTER_ACCESS order), as the port's
// registers are memory-mapped or not.
constexpr UINT8 RegisterPathTable[][2] = {
    {UartRegistersAtIoPorts, UartRegistersAtIoPorts},
    {UartRegistersAtIoPorts, UartRegistersInMemory},
    {UartRegistersInPciIoBar, UartRegistersInPciMemoryBar},
};
static_assert(sizeof(RegisterPathTable) / sizeof(RegisterPathTable[0]) == RegisterAccessPciBar + 1);

// The parent path of a port whose child extends the controller's own path.
EFI_STATUS CopyControllerPath(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device) {
  EFI_DEVICE_PATH_PROTOCOL* ControllerPath = nullptr;
  if (EFI_ERROR(GetControllerPath(This, Controller, &ControllerPath))) return EFI_DEVICE_ERROR;
  Device->ParentPath = DuplicateDevicePath(ControllerPath);
  return Device->ParentPath == nullptr ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

}  // namespace

const SERIAL_PORT_KIND_ROW& KindOf(const SERIAL_PORT_DEVICE* Device) { return SerialPortKindTable[Device->Kind]; }

const SERIAL_CONTROLLER_PROTOCOL_ROW& ProtocolOf(const SERIAL_PORT_DEVICE* Device) {
  return ControllerProtocolTable[KindOf(Device).Protocol];
}

EFI_STATUS SupportedByKind(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                           EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  for (const SERIAL_CONTROLLER_PROTOCOL_ROW& Protocol : ControllerProtocolTable) {
    const EFI_STATUS Status = SupportedBy(Protocol.Protocol, This, Controller, RemainingDevicePath);
    if (Status != NOT_THIS_KIND) return Status;
  }
  return EFI_UNSUPPORTED;
}

// The first protocol that opens decides the kind. The controller's path is copied
// once, before the first protocol whose child extends it is tried, and serves every
// later such protocol.
EFI_STATUS DescribePort(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller, SERIAL_PORT_DEVICE* Device,
                        const EFI_GUID** Opened) {
  for (const SERIAL_CONTROLLER_PROTOCOL_ROW& Protocol : ControllerProtocolTable) {
    if (Protocol.ExtendsControllerPath && Device->ParentPath == nullptr &&
        EFI_ERROR(CopyControllerPath(This, Controller, Device))) {
      return EFI_DEVICE_ERROR;
    }
    VOID* Interface = nullptr;
    if (EFI_ERROR(OpenByDriver(This, Controller, &Protocol.Guid, &Interface))) continue;
    *Opened = &Protocol.Guid;
    Device->Kind = IdentifyKind(Protocol, Interface, Device);
    const SERIAL_PORT_KIND_ROW& Kind = KindOf(Device);
    const EFI_STATUS Status = DescribeKind(This, Controller, Interface, Device);
    Device->RegisterPath = RegisterPathTable[Kind.Registers][Device->MemoryMapped ? 1 : 0];
    return Status;
  }
  return EFI_DEVICE_ERROR;
}

EFI_STATUS ReleaseController(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller) {
  for (const SERIAL_CONTROLLER_PROTOCOL_ROW& Protocol : ControllerProtocolTable) {
    if (!EFI_ERROR(CloseByDriver(This, Controller, &Protocol.Guid))) return EFI_SUCCESS;
  }
  return EFI_DEVICE_ERROR;
}
