// Reading the ACPI resource items other firmware hands the drivers: the current
// resources of a Super I/O device (a list of item pointers from the logical-device
// protocol, or descriptors back to back up to an end tag from the PI Super I/O
// protocol) and the descriptor of a PCI BAR. A field is only read when the length
// the item gives for itself covers it.
#pragma once

#include "include/uefi/base.h"
#include "include/uefi/super_io.h"

// What a serial port's resource list says of where it is.
struct PORT_RESOURCES {
  BOOLEAN HasIoBase;
  UINT16 IoBase;
  BOOLEAN HasIrq;
  // The highest IRQ of an IRQ item's mask (0 for an empty one), or the first
  // interrupt of an extended interrupt descriptor (0 from 256 on).
  UINT8 Irq;
};

// Walks every small item of List (null items and large items are passed over): the
// last I/O port or fixed-location I/O port item gives the I/O base, the last IRQ
// item the IRQ. A null list or item array yields nothing found.
PORT_RESOURCES ReadPortResources(const RESOURCE_LIST* List);

// The resource type (memory, I/O, bus) of a QWORD address-space descriptor; FALSE
// for any other descriptor or one too short to hold it.
BOOLEAN AddressSpaceResourceType(const UINT8* Descriptor, UINT8* ResourceType);

// The most bytes of a descriptor list read while looking for its end tag. A device's
// current resources are a few descriptors; a list with no end tag within this many
// bytes is malformed, and nothing behind them is read.
inline constexpr UINTN RESOURCE_LIST_MOST_BYTES = 1024;

// Reads the descriptors at List up to its end tag into Found: the I/O base of the
// first I/O range of at least IoRangeLength ports wholly below 0x10000 (an I/O port,
// fixed-location I/O port or I/O address-space descriptor: word, dword, qword or
// extended), and the IRQ of the first IRQ or extended interrupt descriptor. Every
// other descriptor is stepped over by its length. FALSE, with Found not written,
// when the list is null or malformed: a descriptor that runs past
// RESOURCE_LIST_MOST_BYTES, or no end tag within them.
BOOLEAN ReadDescriptorList(const UINT8* List, UINT16 IoRangeLength, PORT_RESOURCES* Found);

// The resources a Super I/O device shows now, through its open protocol: Interface
// is the logical-device protocol (read by ReadPortResources) or, with PiProtocol,
// the PI Super I/O protocol (read by ReadDescriptorList, for ranges of at least
// IoRangeLength ports). The protocol's error when it gives no list; Found is then
// not written, nor when the PI protocol's list is null or malformed.
EFI_STATUS ReadSuperIoResources(VOID* Interface, BOOLEAN PiProtocol, UINT16 IoRangeLength, PORT_RESOURCES* Found);
