// The PCI I/O protocol of one PCI function: configuration space, BAR access,
// DMA mapping and decode attributes.
#pragma once

#include "include/uefi/base.h"
#include "include/uefi/boot_services.h"

// Lays out the table through which a driver reaches one PCI function without touching the bus
// itself. A driver reads configuration space through Pci to identify the device, enables decoding
// through Attributes, then works on registers through Mem or Io with a BAR index and an offset.
// For DMA it allocates a buffer, maps it to get the address the device uses, and after the
// transfer unmaps it before freeing it. The width, operation and attribute constants are arguments
// of these calls.
inline constexpr EFI_GUID gEfiPciIoProtocolGuid = {
    0x4CF5B200, 0x68B8, 0x4CA5, {0x9E, 0xEC, 0xB2, 0x3E, 0x3F, 0x50, 0x02, 0x9A}};

// The low two bits give the element size as a power of two, and the next two say how addresses
// move: plain widths advance both device and buffer, Fifo keeps the device address fixed, Fill
// keeps the buffer address fixed. EfiPciIoWidthFifoUint16 is 5: 5 & 3 = 1, so 2-byte elements, and
// 5 >> 2 = 1, so Fifo.
enum EFI_PCI_IO_PROTOCOL_WIDTH : UINT32 {
  EfiPciIoWidthUint8 = 0,
  EfiPciIoWidthUint16 = 1,
  EfiPciIoWidthUint32 = 2,
  EfiPciIoWidthUint64 = 3,
  EfiPciIoWidthFifoUint8 = 4,
  EfiPciIoWidthFifoUint16 = 5,
  EfiPciIoWidthFifoUint32 = 6,
  EfiPciIoWidthFifoUint64 = 7,
  EfiPciIoWidthFillUint8 = 8,
  EfiPciIoWidthFillUint16 = 9,
  EfiPciIoWidthFillUint32 = 10,
  EfiPciIoWidthFillUint64 = 11,
  EfiPciIoWidthMaximum = 12,
};
static_assert(sizeof(EFI_PCI_IO_PROTOCOL_WIDTH) == 4);

// Directions are seen from the device: BusMasterRead means the device reads host memory,
// BusMasterWrite that it writes there. A common buffer is accessed by both sides while mapped.
enum EFI_PCI_IO_PROTOCOL_OPERATION : UINT32 {
  EfiPciIoOperationBusMasterRead = 0,
  EfiPciIoOperationBusMasterWrite = 1,
  EfiPciIoOperationBusMasterCommonBuffer = 2,
  EfiPciIoOperationMaximum = 3,
};
static_assert(sizeof(EFI_PCI_IO_PROTOCOL_OPERATION) == 4);

// Set replaces the current attributes, Enable and Disable change only the given bits, and Get and
// Supported report through Result.
enum EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION : UINT32 {
  EfiPciIoAttributeOperationGet = 0,
  EfiPciIoAttributeOperationSet = 1,
  EfiPciIoAttributeOperationEnable = 2,
  EfiPciIoAttributeOperationDisable = 3,
  EfiPciIoAttributeOperationSupported = 4,
  EfiPciIoAttributeOperationMaximum = 5,
};
static_assert(sizeof(EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION) == 4);

// Decode and behaviour attributes of a PCI function.
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_ISA_MOTHERBOARD_IO = 0x0001;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_ISA_IO = 0x0002;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_VGA_PALETTE_IO = 0x0004;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_VGA_MEMORY = 0x0008;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_VGA_IO = 0x0010;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_IDE_PRIMARY_IO = 0x0020;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_IDE_SECONDARY_IO = 0x0040;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_MEMORY_WRITE_COMBINE = 0x0080;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_IO = 0x0100;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_MEMORY = 0x0200;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_BUS_MASTER = 0x0400;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_MEMORY_CACHED = 0x0800;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_MEMORY_DISABLE = 0x1000;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_EMBEDDED_DEVICE = 0x2000;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_EMBEDDED_ROM = 0x4000;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE = 0x8000;
// The _16 forms decode all 16 bits of the I/O address, where the plain ISA and VGA forms decode
// 10.
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_ISA_IO_16 = 0x10000;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_VGA_PALETTE_IO_16 = 0x20000;
inline constexpr UINT64 EFI_PCI_IO_ATTRIBUTE_VGA_IO_16 = 0x40000;

// A BarIndex that addresses the whole bus instead of one BAR.
inline constexpr UINT8 EFI_PCI_IO_PASS_THROUGH_BAR = 0xFF;

// Configuration space: the dword at offset 8 holds the revision in byte 0 and the
// class code in bytes 1 to 3 (programming interface, sub-class, base class).
inline constexpr UINT32 PCI_VENDOR_ID_OFFSET = 0x00;
inline constexpr UINT32 PCI_REVISION_ID_OFFSET = 0x08;
// This offset is not dword-aligned, so a 32-bit read starts at 8 and shifts the revision out:
// 0x07000201 >> 8 = 0x070002, that is base class 0x07, sub-class 0x00, interface 0x02.
inline constexpr UINT32 PCI_CLASSCODE_OFFSET = 0x09;

// Simple communication controllers: serial (16450/16550-compatible and others) and
// other communication devices.
inline constexpr UINT8 PCI_CLASS_SCC = 0x07;
inline constexpr UINT8 PCI_SUBCLASS_SERIAL = 0x00;
inline constexpr UINT8 PCI_SUBCLASS_SCC_OTHER = 0x80;

struct EFI_PCI_IO_PROTOCOL;

// Repeats a read until the value ANDed with Mask equals Value or Delay, in 100 ns units, runs out;
// the last value read goes to Result.
typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_POLL_IO_MEM)(EFI_PCI_IO_PROTOCOL* This,
                                                            EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                                            UINT8 BarIndex, UINT64 Offset,
                                                            UINT64 Mask, UINT64 Value,
                                                            UINT64 Delay, UINT64* Result);

// Count is in elements of Width, not bytes: Count 4 with EfiPciIoWidthUint16 moves 8 bytes, so
// Buffer must hold that many.
typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_IO_MEM)(EFI_PCI_IO_PROTOCOL* This,
                                                       EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                                       UINT8 BarIndex, UINT64 Offset, UINTN Count,
                                                       VOID* Buffer);

typedef EFI_STATUS(EFIAPI* EFI_PCI_IO_PROTOCOL_CONFIG)(EFI_PCI_IO_PROTOCOL* This,
                                                       EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                                       UINT32 Offset, UINTN Count, VOID* Buffer);

// Read and write of one address space (memory BARs, I/O BARs).
struct EFI_PCI_IO_PROTOCOL_ACCESS {
  EFI_PCI_IO_PROTOCOL_IO_MEM Read;
  EFI_PCI_IO_PROTOCOL_IO_MEM Write;
};
static_assert(sizeof(EFI_PCI_IO_PROTOCOL_ACCESS) == 16);

// Read and write of configuration space.
struct EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS {
  EFI_PCI_IO_PROTOCOL_CONFIG Read;
  EFI_PCI_IO_PROTOCOL_CONFIG Write;
};
static_assert(sizeof(EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS) == 16);

struct EFI_PCI_IO_PROTOCOL {
  EFI_PCI_IO_PROTOCOL_POLL_IO_MEM PollMem;
  EFI_PCI_IO_PROTOCOL_POLL_IO_MEM PollIo;
  EFI_PCI_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_IO_PROTOCOL_ACCESS Io;
  EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS Pci;
  EFI_STATUS(EFIAPI* CopyMem)(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                              UINT8 DestBarIndex, UINT64 DestOffset, UINT8 SrcBarIndex,
                              UINT64 SrcOffset, UINTN Count);
  // NumberOfBytes goes in as the wanted length and comes back as the mapped one, which can be
  // smaller; a longer transfer then needs several rounds. The device must be given DeviceAddress,
  // not HostAddress, since the two can differ. Mapping is kept for Unmap.
  EFI_STATUS(EFIAPI* Map)(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_OPERATION Operation,
                          VOID* HostAddress, UINTN* NumberOfBytes,
                          EFI_PHYSICAL_ADDRESS* DeviceAddress, VOID** Mapping);
  // Ends the mapping; for BusMasterWrite, the data is sure to be in host memory only after this
  // returns.
  EFI_STATUS(EFIAPI* Unmap)(EFI_PCI_IO_PROTOCOL* This, VOID* Mapping);
  // Pages are 4 KiB units, and FreeBuffer takes the same count. Memory for a common-buffer mapping
  // has to come from here.
  EFI_STATUS(EFIAPI* AllocateBuffer)(EFI_PCI_IO_PROTOCOL* This, EFI_ALLOCATE_TYPE Type,
                                     EFI_MEMORY_TYPE MemoryType, UINTN Pages, VOID** HostAddress,
                                     UINT64 Attributes);
  EFI_STATUS(EFIAPI* FreeBuffer)(EFI_PCI_IO_PROTOCOL* This, UINTN Pages, VOID* HostAddress);
  EFI_STATUS(EFIAPI* Flush)(EFI_PCI_IO_PROTOCOL* This);
  EFI_STATUS(EFIAPI* GetLocation)(EFI_PCI_IO_PROTOCOL* This, UINTN* SegmentNumber,
                                  UINTN* BusNumber, UINTN* DeviceNumber, UINTN* FunctionNumber);
  EFI_STATUS(EFIAPI* Attributes)(EFI_PCI_IO_PROTOCOL* This,
                                 EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Operation,
                                 UINT64 Attributes, UINT64* Result);
  // Resources receives a pool buffer of ACPI address-space descriptors closed by an
  // end tag; the caller frees it.
  EFI_STATUS(EFIAPI* GetBarAttributes)(EFI_PCI_IO_PROTOCOL* This, UINT8 BarIndex,
                                       UINT64* Supports, VOID** Resources);
  EFI_STATUS(EFIAPI* SetBarAttributes)(EFI_PCI_IO_PROTOCOL* This, UINT64 Attributes,
                                       UINT8 BarIndex, UINT64* Offset, UINT64* Length);
  UINT64 RomSize;
  VOID* RomImage;
};
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, PollIo) == 0x08);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Mem) == 0x10);
// Mem embeds two pointers, so Io starts 16 bytes on, at 0x20.
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Io) == 0x20);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Pci) == 0x30);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, CopyMem) == 0x40);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Map) == 0x48);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, AllocateBuffer) == 0x58);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Flush) == 0x68);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, GetLocation) == 0x70);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Attributes) == 0x78);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, GetBarAttributes) == 0x80);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, SetBarAttributes) == 0x88);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, RomSize) == 0x90);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, RomImage) == 0x98);
static_assert(sizeof(EFI_PCI_IO_PROTOCOL) == 0xA0);
