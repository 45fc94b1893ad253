/*
 * Builds the SPCR table in a temporary buffer and passes it to the ACPI support protocol.
 * InstallSpcrTable allocates the buffer, FillTable writes the header through FillHeader and then
 * the port's fields, and SetAcpiTable takes the result. The address, interrupt, baud rate, flow
 * control and terminal type come from the caller's SPCR_PORT_INFO, the rest from constants. Only
 * SpcrTableHandle outlives the call.
 */
#include "acpi/spcr_table.h"

#include "include/acpi/spcr.h"
#include "core/build_options.h"
#include "core/globals.h"
#include "core/memory.h"
#include "include/image_state.h"

// SetAcpiTable both reads and writes this: 0 asks it to add a table, another value names the table
// to replace.
IMAGE_STATE UINTN SpcrTableHandle = 0;

namespace {

// Both ids are fixed-width byte fields. FillHeader copies as many bytes as the header field holds,
// so these arrays must not be shorter.
constexpr UINT8 kOemId[6] = {'O', ' ', 'R', ' ', 'V', 0};
constexpr UINT8 kOemTableId[8] = {'K', 'E', 'L', 'D', 'O', 'R', 'N', 0};
constexpr UINT32 kOemRevision = 0x01072009;
constexpr UINT32 kCreatorId = AcpiSignature32('O', 'R', 'V', '.');
constexpr UINT32 kCreatorRevision = 5;
constexpr UINT8 kUartRegisterBits = 8;
// The console port's interrupt is given both as a PC-AT 8259 IRQ and as an I/O SAPIC input.
constexpr UINT8 kInterruptType = EFI_ACPI_SPCR_INTERRUPT_TYPE_8259 | EFI_ACPI_SPCR_INTERRUPT_TYPE_SAPIC;
constexpr UINT8 kLowByte = 0xFF;
// The table belongs to the ACPI 1.0b, 2.0, 3.0 and 4.0 table sets.
constexpr EFI_ACPI_TABLE_VERSION kTableVersions = EFI_ACPI_TABLE_VERSION_1_0B | EFI_ACPI_TABLE_VERSION_2_0 |
                                                  EFI_ACPI_TABLE_VERSION_3_0 | EFI_ACPI_TABLE_VERSION_4_0;

VOID FillHeader(EFI_ACPI_DESCRIPTION_HEADER& Header) {
  Header.Signature = EFI_ACPI_SPCR_SIGNATURE;
  Header.Length = sizeof(EFI_ACPI_SPCR_TABLE);
  Header.Revision = EFI_ACPI_SPCR_REVISION;
  Header.Checksum = 0;  // computed by the ACPI support protocol
  CopyBytes(Header.OemId, kOemId, sizeof(Header.OemId));
  CopyBytes(&Header.OemTableId, kOemTableId, sizeof(Header.OemTableId));
  Header.OemRevision = kOemRevision;
  Header.CreatorId = kCreatorId;
  Header.CreatorRevision = kCreatorRevision;
}

// The buffer arrives zero-filled, so every reserved field is 0.
VOID FillTable(EFI_ACPI_SPCR_TABLE& Table, const SPCR_PORT_INFO& Info) {
  FillHeader(Table.Header);
  Table.InterfaceType = SPCR_INTERFACE_TYPE;
  Table.BaseAddress.AddressSpaceId = EFI_ACPI_SYSTEM_IO;
  Table.BaseAddress.RegisterBitWidth = kUartRegisterBits;
  Table.BaseAddress.RegisterBitOffset = SPCR_REGISTER_BIT_OFFSET;
  Table.BaseAddress.AccessSize = SPCR_ACCESS_SIZE;
  // Stays 0 when no I/O base was found; the table is still built.
  Table.BaseAddress.Address = Info.BaseAddress;
  Table.InterruptType = kInterruptType;
  // One number serves both interrupt types: IRQ 4 becomes 8259 input 4 and global system interrupt
  // 4.
  Table.Irq = Info.Irq;
  Table.GlobalSystemInterrupt = Info.Irq;
  // The port info holds 32 bits and the table one byte, so only the low byte is kept: 0x107 would
  // become 0x07. Flow control and terminal type are cut the same way.
  Table.BaudRate = static_cast<UINT8>(Info.BaudRate & kLowByte);
  Table.Parity = SPCR_PARITY;
  Table.StopBits = EFI_ACPI_SPCR_STOP_BITS_1;
  Table.FlowControl = static_cast<UINT8>(Info.FlowControl & kLowByte);
  Table.TerminalType = static_cast<UINT8>(Info.TerminalType & kLowByte);
  Table.PciDeviceId = EFI_ACPI_SPCR_NO_PCI_ID;
  Table.PciVendorId = EFI_ACPI_SPCR_NO_PCI_ID;
  Table.PciBusNumber = SPCR_PCI_BUS;
  Table.PciDeviceNumber = SPCR_PCI_DEVICE;
  Table.PciFunctionNumber = SPCR_PCI_FUNCTION;
  Table.PciFlags = SPCR_PCI_FLAGS;
  Table.PciSegment = SPCR_PCI_SEGMENT;
}

}  // namespace

EFI_STATUS InstallSpcrTable(EFI_ACPI_SUPPORT_PROTOCOL* AcpiSupport, const SPCR_PORT_INFO* Info) {
  auto* Table = static_cast<EFI_ACPI_SPCR_TABLE*>(AllocateZeroBuffer(sizeof(EFI_ACPI_SPCR_TABLE)));
  if (Table == nullptr) return EFI_OUT_OF_RESOURCES;
  FillTable(*Table, *Info);
  // The protocol keeps its own copy of the table.
  const EFI_STATUS Status = AcpiSupport->SetAcpiTable(AcpiSupport, Table, TRUE, kTableVersions, &SpcrTableHandle);
  // Freed whether or not the protocol accepted the table; the saved status tells the caller which
  // it was.
  gBS->FreePool(Table);
  return Status;
}
