// The Serial Port Console Redirection table (revision 1, 80 bytes): which serial port
// carries the firmware console, for the operating system to take over.
#pragma once

#include "include/uefi/base.h"
#include "include/acpi/description_header.h"

// Lays out the SPCR table byte for byte, with the codes that go into its fields, so that a table
// can be filled in or read through a plain struct. The common ACPI header comes first, then the
// port's address, its interrupt routing, the line settings and the PCI identity. Packing gives the
// fields their fixed offsets, and the assertions at the end stop the build if one moves.
inline constexpr UINT32 EFI_ACPI_SPCR_SIGNATURE = AcpiSignature32('S', 'P', 'C', 'R');
// 'S' (0x53) is the lowest byte and 'R' (0x52) the highest, so a little-endian store puts the
// letters in reading order.
static_assert(EFI_ACPI_SPCR_SIGNATURE == 0x52435053);
inline constexpr UINT8 EFI_ACPI_SPCR_REVISION = 1;

// Address spaces of a generic address.
inline constexpr UINT8 EFI_ACPI_SYSTEM_MEMORY = 0;
inline constexpr UINT8 EFI_ACPI_SYSTEM_IO = 1;
inline constexpr UINT8 EFI_ACPI_PCI_CONFIGURATION_SPACE = 2;

// Interface types.
inline constexpr UINT8 EFI_ACPI_SPCR_INTERFACE_TYPE_16550 = 0;
inline constexpr UINT8 EFI_ACPI_SPCR_INTERFACE_TYPE_16450 = 1;

// Interrupt type bits.
inline constexpr UINT8 EFI_ACPI_SPCR_INTERRUPT_TYPE_8259 = 0x01;
// These are separate bits and can be combined: 8259 and APIC together give 0x03.
inline constexpr UINT8 EFI_ACPI_SPCR_INTERRUPT_TYPE_APIC = 0x02;
inline constexpr UINT8 EFI_ACPI_SPCR_INTERRUPT_TYPE_SAPIC = 0x04;

// Baud-rate codes.
inline constexpr UINT8 EFI_ACPI_SPCR_BAUD_RATE_9600 = 3;
// The field holds a code, not a rate, and the codes are not consecutive: 57600 is 6, not 5. Map
// each rate explicitly instead of counting up from 9600.
inline constexpr UINT8 EFI_ACPI_SPCR_BAUD_RATE_19200 = 4;
inline constexpr UINT8 EFI_ACPI_SPCR_BAUD_RATE_57600 = 6;
inline constexpr UINT8 EFI_ACPI_SPCR_BAUD_RATE_115200 = 7;

inline constexpr UINT8 EFI_ACPI_SPCR_PARITY_NO_PARITY = 0;
inline constexpr UINT8 EFI_ACPI_SPCR_STOP_BITS_1 = 1;

// Flow-control bits.
inline constexpr UINT8 EFI_ACPI_SPCR_FLOW_CONTROL_DCD = 0x01;
// Flags again, unlike the parity and stop-bit codes above; 0 means no flow control.
inline constexpr UINT8 EFI_ACPI_SPCR_FLOW_CONTROL_RTS_CTS = 0x02;
inline constexpr UINT8 EFI_ACPI_SPCR_FLOW_CONTROL_XON_XOFF = 0x04;

// Terminal types.
inline constexpr UINT8 EFI_ACPI_SPCR_TERMINAL_TYPE_VT100 = 0;
inline constexpr UINT8 EFI_ACPI_SPCR_TERMINAL_TYPE_VT100_PLUS = 1;
inline constexpr UINT8 EFI_ACPI_SPCR_TERMINAL_TYPE_VT_UTF8 = 2;
inline constexpr UINT8 EFI_ACPI_SPCR_TERMINAL_TYPE_ANSI = 3;

// "Not a PCI device" in the PCI ID fields.
inline constexpr UINT16 EFI_ACPI_SPCR_NO_PCI_ID = 0xFFFF;

#pragma pack(push, 1)

// AddressSpaceId decides how Address is understood: as a memory address or as an I/O port number,
// for example.
struct EFI_ACPI_GENERIC_ADDRESS_STRUCTURE {
  UINT8 AddressSpaceId;
  UINT8 RegisterBitWidth;
  UINT8 RegisterBitOffset;
  UINT8 AccessSize;  // 0: undefined
  UINT64 Address;
};

struct EFI_ACPI_SPCR_TABLE {
  // Header.Length must cover all 80 bytes, and Header.Checksum has to be computed after every
  // other field is final, since it depends on each byte.
  EFI_ACPI_DESCRIPTION_HEADER Header;
  UINT8 InterfaceType;
  UINT8 Reserved1[3];
  EFI_ACPI_GENERIC_ADDRESS_STRUCTURE BaseAddress;
  UINT8 InterruptType;
  // Meaningful with the 8259 bit of InterruptType; the APIC and SAPIC bits refer to
  // GlobalSystemInterrupt instead.
  UINT8 Irq;
  UINT32 GlobalSystemInterrupt;
  UINT8 BaudRate;
  UINT8 Parity;
  UINT8 StopBits;
  UINT8 FlowControl;
  UINT8 TerminalType;
  UINT8 Reserved2;
  // For a port that is not a PCI device, both this and PciVendorId hold 0xFFFF.
  UINT16 PciDeviceId;
  UINT16 PciVendorId;
  UINT8 PciBusNumber;
  UINT8 PciDeviceNumber;
  UINT8 PciFunctionNumber;
  // Starts at the odd offset 71. Without packing it would move to 72 and push the fields after it
  // out of place.
  UINT32 PciFlags;
  UINT8 PciSegment;
  UINT32 Reserved3;
};

#pragma pack(pop)

static_assert(sizeof(EFI_ACPI_GENERIC_ADDRESS_STRUCTURE) == 12);
static_assert(offsetof(EFI_ACPI_GENERIC_ADDRESS_STRUCTURE, Address) == 4);

static_assert(offsetof(EFI_ACPI_SPCR_TABLE, InterfaceType) == 36);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, Reserved1) == 37);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, BaseAddress) == 40);
// The address structure starts at 40 and its Address lies 4 bytes in, so the 64-bit value sits at
// 44, which is not a multiple of 8.
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, BaseAddress) +
                  offsetof(EFI_ACPI_GENERIC_ADDRESS_STRUCTURE, Address) == 44);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, InterruptType) == 52);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, Irq) == 53);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, GlobalSystemInterrupt) == 54);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, BaudRate) == 58);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, Parity) == 59);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, StopBits) == 60);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, FlowControl) == 61);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, TerminalType) == 62);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, Reserved2) == 63);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, PciDeviceId) == 64);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, PciVendorId) == 66);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, PciBusNumber) == 68);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, PciDeviceNumber) == 69);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, PciFunctionNumber) == 70);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, PciFlags) == 71);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, PciSegment) == 75);
static_assert(offsetof(EFI_ACPI_SPCR_TABLE, Reserved3) == 76);
static_assert(sizeof(EFI_ACPI_SPCR_TABLE) == 80);
