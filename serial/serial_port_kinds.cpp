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
     .Guid = &gPlatformSerialPortProtocolGuid,
     .Supported = SupportedPlatformPort,
     .Identify = IdentifyPlatformPort,
     .OnlyKind = SerialPortKindCount,
     .ExtendsControllerPath = FALSE,
     .KeepsInterface = FALSE},
    {.Protocol = SerialProtocolSuperIo,
     .Guid = &gSuperIoLogicalDeviceProtocolGuid,
     .Supported = SupportedSuperIoPort,
     .Identify = nullptr,
     .OnlyKind = SerialPortKindSuperIo,
     .ExtendsControllerPath = TRUE,
     .KeepsInterface = TRUE},
    {.Protocol = SerialProtocolPiSuperIo,
     .Guid = &gEfiSioProtocolGuid,
     .Supported = SupportedPiSuperIoPort,
     .Identify = nullptr,
     .OnlyKind = SerialPortKindPiSuperIo,
     .ExtendsControllerPath = TRUE,
     .KeepsInterface = FALSE},
    {.Protocol = SerialProtocolPciIo,
     .Guid = &gEfiPciIoProtocolGuid,
     .Supported = SupportedPciController,
     .Identify = nullptr,
     .OnlyKind = SerialPortKindPciController,
     .ExtendsControllerPath = TRUE,
     .KeepsInterface = FALSE},
};

// In SERIAL_PORT_KIND order, which follows the order of their protocols.
constexpr SERIAL_PORT_KIND_ROW SerialPortKindTable[] = {
    {.Kind = SerialPortKindPlatform,
     .Protocol = SerialProtocolPlatformPort,
     .Describe = DescribePlatformPort,
     .Registers = RegisterAccessIoPortOrMemory,
     .NeedsBaseAddress = TRUE},
    {.Kind = SerialPortKindPciCardPort,
     .Protocol = SerialProtocolPlatformPort,
     .Describe = DescribePciCardPort,
     .Registers = RegisterAccessIoPortOrMemory,
     .NeedsBaseAddress = TRUE},
    {.Kind = SerialPortKindSuperIo,
     .Protocol = SerialProtocolSuperIo,
     .Describe = DescribeSuperIoPort,
     .Registers = RegisterAccessIoPort,
     .NeedsBaseAddress = TRUE},
    {.Kind = SerialPortKindPiSuperIo,
     .Protocol = SerialProtocolPiSuperIo,
     .Describe = DescribePiSuperIoPort,
     .Registers = RegisterAccessIoPort,
     .NeedsBaseAddress = TRUE},
    {.Kind = SerialPortKindPciController,
     .Protocol = SerialProtocolPciIo,
     .Describe = DescribePciController,
     .Registers = RegisterAccessPciBar,
     .NeedsBaseAddress = FALSE},
};

constexpr UINTN kProtocolRows = sizeof(ControllerProtocolTable) / sizeof(ControllerProtocolTable[0]);
constexpr UINTN kKindRows = sizeof(SerialPortKindTable) / sizeof(SerialPortKindTable[0]);

constexpr UINTN KindsOf(UINTN Protocol) {
  UINTN Count = 0;
  for (const SERIAL_PORT_KIND_ROW& Kind : SerialPortKindTable) Count += Kind.Protocol == Protocol ? 1 : 0;
  return Count;
}

// One row per kind and per protocol, each at its enumerator; the kinds in the order
// of their protocols, each with a Describe; every protocol with a Supported and at
// least one kind, and either an Identify (more than one kind) or its one kind.
constexpr BOOLEAN TablesAreWellFormed() {
  if (kKindRows != SerialPortKindCount || kProtocolRows != SerialProtocolCount) return FALSE;
  for (UINTN Row = 0; Row < kKindRows; Row++) {
    const SERIAL_PORT_KIND_ROW& Kind = SerialPortKindTable[Row];
    if (static_cast<UINTN>(Kind.Kind) != Row || Kind.Describe == nullptr || Kind.Protocol >= kProtocolRows) return FALSE;
    if (Row > 0 && Kind.Protocol < SerialPortKindTable[Row - 1].Protocol) return FALSE;
  }
  for (UINTN Row = 0; Row < kProtocolRows; Row++) {
    const SERIAL_CONTROLLER_PROTOCOL_ROW& Protocol = ControllerProtocolTable[Row];
    if (static_cast<UINTN>(Protocol.Protocol) != Row || Protocol.Guid == nullptr || Protocol.Supported == nullptr) {
      return FALSE;
    }
    const UINTN Kinds = KindsOf(Row);
    if (Kinds == 0 || (Protocol.Identify != nullptr) != (Kinds > 1)) return FALSE;
    if (Protocol.Identify == nullptr && SerialPortKindTable[Protocol.OnlyKind].Protocol != Row) return FALSE;
  }
  return TRUE;
}
static_assert(TablesAreWellFormed(),
              "the protocol and kind tables: one row per enumerator, in order, with the steps each needs");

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
    const EFI_STATUS Status = Protocol.Supported(This, Controller, RemainingDevicePath);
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
    if (EFI_ERROR(OpenByDriver(This, Controller, Protocol.Guid, &Interface))) continue;
    *Opened = Protocol.Guid;
    Device->Kind = Protocol.Identify != nullptr ? Protocol.Identify(Interface, Device) : Protocol.OnlyKind;
    const SERIAL_PORT_KIND_ROW& Kind = KindOf(Device);
    const EFI_STATUS Status = Kind.Describe(This, Controller, Interface, Device);
    Device->RegisterPath = RegisterPathTable[Kind.Registers][Device->MemoryMapped ? 1 : 0];
    return Status;
  }
  return EFI_DEVICE_ERROR;
}

EFI_STATUS ReleaseController(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller) {
  for (const SERIAL_CONTROLLER_PROTOCOL_ROW& Protocol : ControllerProtocolTable) {
    if (!EFI_ERROR(CloseByDriver(This, Controller, Protocol.Guid))) return EFI_SUCCESS;
  }
  return EFI_DEVICE_ERROR;
}
