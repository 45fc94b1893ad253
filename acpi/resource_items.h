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
  UINT16 IoBase;  // of the last I/O port or fixed-location I/O port item
  BOOLEAN HasIrqMask;
  UINT16 IrqMask;  // of the last IRQ item
};

// Walks every small item of List (null items and large items are passed over); a
// null list or item array yields nothing found.
PORT_RESOURCES ReadPortResources(const RESOURCE_LIST* List);

// The resource type (memory, I/O, bus) of a QWORD address-space descriptor; FALSE
// for any other descriptor or one too short to hold it.
BOOLEAN AddressSpaceResourceType(const UINT8* Descriptor, UINT8* ResourceType);

// The most bytes of a descriptor list read while looking for its end tag. A device's
// current resources are a few descriptors; a list with no end tag within this many
// bytes is malformed, and nothing behind them is read.
inline constexpr UINTN RESOURCE_LIST_MOST_BYTES = 1024;

// Where a serial port is, as a descriptor list (up to its end tag) gives it.
struct DESCRIPTOR_LIST_PORT {
  // The first I/O range of at least the ports asked for, wholly below 0x10000. I/O
  // ranges come as I/O port, fixed-location I/O port and I/O address-space (word,
  // dword, qword, extended) descriptors.
  BOOLEAN HasIoBase;
  UINT16 IoBase;
  // The first interrupt that an IRQ descriptor (its highest IRQ) or an extended
  // interrupt descriptor (its first interrupt, when below 256) names.
  BOOLEAN HasIrq;
  UINT8 Irq;
};

// Reads the descriptors at List up to its end tag, stepping over every other
// descriptor by its length. FALSE, with nothing found, when the list is null or
// malformed: a descriptor that runs past RESOURCE_LIST_MOST_BYTES, or no end tag
// within them.
BOOLEAN ReadDescriptorList(const UINT8* List, UINT16 IoRangeLength, DESCRIPTOR_LIST_PORT* Found);

// The number of the highest IRQ in an IRQ descriptor's mask (bit n set means IRQ n);
// 0 for an empty mask.
UINT8 HighestIrq(UINT16 Mask);
