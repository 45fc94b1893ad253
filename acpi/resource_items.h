// Reading the ACPI resource items other firmware hands the drivers: the current
// resources of a Super I/O device and the descriptor of a PCI BAR. A field is only
// read when the length the item gives for itself covers it.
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
