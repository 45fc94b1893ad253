/*
 * Turns raw ACPI resource items into a serial port's I/O base and IRQ mask, and reads the resource
 * type out of a QWORD address-space descriptor. ReadPortResources walks the list and hands small
 * items to ReadSmallItem, which picks the field by the item's name and lets TakeField copy it. No
 * state is kept between calls.
 */
#include "acpi/resource_items.h"

#include "include/acpi/resource_descriptors.h"

namespace {

// A small item's length counts the bytes behind byte 0; a large item's counts those
// behind its 3-byte header.
constexpr UINTN kSmallItemHeaderBytes = 1;
constexpr UINTN kLargeItemHeaderBytes = 3;

// Puts the value together low byte first, so the address need not be even: bytes F8 03 give
// 0x03F8.
UINT16 ReadUnaligned16(const UINT8* Bytes) { return static_cast<UINT16>(Bytes[0] | (Bytes[1] << 8)); }

// A 2-byte field at offset 1 needs a stated length of at least 2: 1 + 2 <= 1 + 2.
BOOLEAN SmallItemCovers(const UINT8* Item, UINTN Offset, UINTN Size) {
  return Offset + Size <= kSmallItemHeaderBytes + AcpiSmallItemLength(Item[0]);
}

BOOLEAN LargeItemCovers(const UINT8* Item, UINTN Offset, UINTN Size) {
  return Offset + Size <= kLargeItemHeaderBytes + ReadUnaligned16(Item + 1);
}

// Takes the 16-bit field at Offset when the item is long enough for it.
VOID TakeField(const UINT8* Item, UINTN Offset, BOOLEAN* Has, UINT16* Value) {
  // A short item leaves both outputs alone, so a value from an earlier item survives it.
  if (!SmallItemCovers(Item, Offset, sizeof(UINT16))) return;
  *Value = ReadUnaligned16(Item + Offset);
  *Has = TRUE;
}

VOID ReadSmallItem(const UINT8* Item, PORT_RESOURCES* Found) {
  switch (AcpiSmallItemName(Item[0])) {
    case ACPI_SMALL_IRQ_DESCRIPTOR_NAME:
      TakeField(Item, offsetof(EFI_ACPI_IRQ_DESCRIPTOR, Mask), &Found->HasIrqMask, &Found->IrqMask);
      break;
    case ACPI_SMALL_IO_PORT_DESCRIPTOR_NAME:
      TakeField(Item, offsetof(EFI_ACPI_IO_PORT_DESCRIPTOR, BaseAddressMin), &Found->HasIoBase, &Found->IoBase);
      break;
    case ACPI_SMALL_FIXED_IO_PORT_DESCRIPTOR_NAME:
      TakeField(Item, offsetof(EFI_ACPI_FIXED_LOCATION_IO_PORT_DESCRIPTOR, BaseAddress), &Found->HasIoBase,
                &Found->IoBase);
      break;
    default:
      break;
  }
}

}  // namespace

PORT_RESOURCES ReadPortResources(const RESOURCE_LIST* List) {
  PORT_RESOURCES Found = {FALSE, 0, FALSE, 0};
  if (List == nullptr || List->Items == nullptr) return Found;
  for (UINTN i = 0; i < List->ItemCount; i++) {
    const UINT8* Item = static_cast<const UINT8*>(List->Items[i]);
    // A large item codes its name and length differently, so its first byte must not reach the
    // small-item decoding.
    if (Item != nullptr && (Item[0] & ACPI_LARGE_ITEM_FLAG) == 0) ReadSmallItem(Item, &Found);
  }
  return Found;
}

BOOLEAN AddressSpaceResourceType(const UINT8* Descriptor, UINT8* ResourceType) {
  constexpr UINTN Offset = offsetof(EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, ResType);
  // The type is tested first because the two length bytes exist only in a large item. On FALSE,
  // ResourceType is left unwritten.
  if (Descriptor[0] != ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR || !LargeItemCovers(Descriptor, Offset, 1)) return FALSE;
  *ResourceType = Descriptor[Offset];
  return TRUE;
}
