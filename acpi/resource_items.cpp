#include "acpi/resource_items.h"

#include "include/acpi/resource_descriptors.h"
#include "include/pi/sio.h"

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

constexpr UINT32 kIrqLimit = 0x100;

// The number of the highest IRQ in an IRQ item's mask (bit n set means IRQ n); 0 for
// an empty mask, as for a mask of IRQ 0 alone (bit 0 set keeps the count defined).
UINT8 HighestIrq(UINT16 Mask) {
  constexpr int kHighestBitOfUnsigned = 31;
  return static_cast<UINT8>(kHighestBitOfUnsigned - __builtin_clz(Mask | 1u));
}

// The IRQ an interrupt descriptor gives, when it is long enough to give one: the
// highest IRQ of an IRQ descriptor's mask (0 for an empty mask), or the first
// interrupt of an extended interrupt descriptor that lists one (0 from 256 on,
// which the SPCR table cannot hold). Item is Size bytes long; Irq is only written
// when TRUE is returned.
BOOLEAN InterruptIrq(const UINT8* Item, UINTN Size, UINT8 Key, UINT8* Irq) {
  constexpr UINTN MaskOffset = offsetof(EFI_ACPI_IRQ_DESCRIPTOR, Mask);
  constexpr UINTN CountOffset = offsetof(EFI_ACPI_EXTENDED_INTERRUPT_DESCRIPTOR, InterruptTableLength);
  constexpr UINTN NumberOffset = offsetof(EFI_ACPI_EXTENDED_INTERRUPT_DESCRIPTOR, InterruptNumber);
  if (Key == ACPI_SMALL_IRQ_DESCRIPTOR_NAME && Size >= MaskOffset + sizeof(UINT16)) {
    *Irq = HighestIrq(ReadUnaligned16(Item + MaskOffset));
    return TRUE;
  }
  if (Key != ACPI_EXTENDED_INTERRUPT_DESCRIPTOR || Size < NumberOffset + sizeof(UINT32) || Item[CountOffset] == 0) {
    return FALSE;
  }
  UINT32 Number = 0;
  __builtin_memcpy(&Number, Item + NumberOffset, sizeof(Number));
  *Irq = Number < kIrqLimit ? static_cast<UINT8>(Number) : 0;
  return TRUE;
}

VOID ReadSmallItem(const UINT8* Item, PORT_RESOURCES* Found) {
  const UINT8 Name = AcpiSmallItemName(Item[0]);
  if (InterruptIrq(Item, kSmallItemHeaderBytes + AcpiSmallItemLength(Item[0]), Name, &Found->Irq)) {
    Found->HasIrq = TRUE;
  }
  switch (Name) {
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

// Which descriptor an item is: a small item by its name (0 to 0x0F), a large one by
// its whole first byte (0x80 and up), so the two never meet.
UINT8 ItemKey(UINT8 Byte0) {
  return (Byte0 & ACPI_LARGE_ITEM_FLAG) != 0 ? Byte0 : AcpiSmallItemName(Byte0);
}

UINT64 ReadLittleEndian(const UINT8* Bytes, UINTN Count) {
  UINT64 Value = 0;
  for (UINTN i = Count; i > 0; i--) Value = (Value << 8) | Bytes[i - 1];
  return Value;
}

// Where a descriptor that can describe an I/O range keeps its base and length.
struct IO_RANGE_FORM {
  UINT8 Key;
  UINT8 BaseOffset;
  UINT8 BaseBytes;
  UINT8 LengthOffset;
  UINT8 LengthBytes;
  BOOLEAN AddressSpace;  // an I/O range only when its resource type says so
};

#define IO_RANGE_FIELDS(Type, Base, Length) \
  offsetof(Type, Base), sizeof(Type::Base), offsetof(Type, Length), sizeof(Type::Length)

constexpr IO_RANGE_FORM IoRangeForms[] = {
    {ACPI_SMALL_IO_PORT_DESCRIPTOR_NAME, IO_RANGE_FIELDS(EFI_ACPI_IO_PORT_DESCRIPTOR, BaseAddressMin, Length), FALSE},
    {ACPI_SMALL_FIXED_IO_PORT_DESCRIPTOR_NAME,
     IO_RANGE_FIELDS(EFI_ACPI_FIXED_LOCATION_IO_PORT_DESCRIPTOR, BaseAddress, Length), FALSE},
    {ACPI_WORD_ADDRESS_SPACE_DESCRIPTOR,
     IO_RANGE_FIELDS(EFI_ACPI_WORD_ADDRESS_SPACE_DESCRIPTOR, AddrRangeMin, AddrLen), TRUE},
    {ACPI_DWORD_ADDRESS_SPACE_DESCRIPTOR,
     IO_RANGE_FIELDS(EFI_ACPI_DWORD_ADDRESS_SPACE_DESCRIPTOR, AddrRangeMin, AddrLen), TRUE},
    {ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR,
     IO_RANGE_FIELDS(EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, AddrRangeMin, AddrLen), TRUE},
    {ACPI_EXTENDED_ADDRESS_SPACE_DESCRIPTOR,
     IO_RANGE_FIELDS(EFI_ACPI_EXTENDED_ADDRESS_SPACE_DESCRIPTOR, AddrRangeMin, AddrLen), TRUE},
};

#undef IO_RANGE_FIELDS

constexpr UINT64 kIoSpaceEnd = 0x10000;

// The base of the I/O range the descriptor gives, when it gives one of at least
// IoRangeLength ports within the I/O space. Item is Size bytes long, all within the
// list.
BOOLEAN IoRangeBase(const UINT8* Item, UINTN Size, UINT8 Key, UINT16 IoRangeLength, UINT16* IoBase) {
  for (const IO_RANGE_FORM& Form : IoRangeForms) {
    if (Form.Key != Key || Size < static_cast<UINTN>(Form.LengthOffset) + Form.LengthBytes) continue;
    constexpr UINTN TypeOffset = offsetof(EFI_ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, ResType);
    if (Form.AddressSpace && Item[TypeOffset] != ACPI_ADDRESS_SPACE_TYPE_IO) return FALSE;
    const UINT64 Base = ReadLittleEndian(Item + Form.BaseOffset, Form.BaseBytes);
    const UINT64 Length = ReadLittleEndian(Item + Form.LengthOffset, Form.LengthBytes);
    if (Length < IoRangeLength || Base >= kIoSpaceEnd || kIoSpaceEnd - Base < IoRangeLength) return FALSE;
    *IoBase = static_cast<UINT16>(Base);
    return TRUE;
  }
  return FALSE;
}

// Takes what the descriptor gives that no earlier one gave. Item is Size bytes long,
// all within the list. Kept out of line, so that the walk keeps what it found in
// memory rather than in registers saved around every call: the smaller image.
[[gnu::noinline]] VOID ReadListItem(const UINT8* Item, UINTN Size, UINT8 Key, UINT16 IoRangeLength,
                                    PORT_RESOURCES* Port) {
  if (!Port->HasIoBase) Port->HasIoBase = IoRangeBase(Item, Size, Key, IoRangeLength, &Port->IoBase);
  if (!Port->HasIrq) Port->HasIrq = InterruptIrq(Item, Size, Key, &Port->Irq);
}

}  // namespace

BOOLEAN ReadDescriptorList(const UINT8* List, UINT16 IoRangeLength, PORT_RESOURCES* Found) {
  PORT_RESOURCES Port = {FALSE, 0, FALSE, 0};
  UINTN Offset = 0;
  while (List != nullptr && Offset < RESOURCE_LIST_MOST_BYTES) {
    const UINT8* Item = List + Offset;
    UINT8 Key = ItemKey(Item[0]);
    UINTN Size = kSmallItemHeaderBytes + AcpiSmallItemLength(Item[0]);
    if ((Item[0] & ACPI_LARGE_ITEM_FLAG) != 0) {
      if (Offset + kLargeItemHeaderBytes > RESOURCE_LIST_MOST_BYTES) return FALSE;
      Size = kLargeItemHeaderBytes + ReadUnaligned16(Item + 1);
    } else if (Key == ACPI_SMALL_END_TAG_DESCRIPTOR_NAME) {
      *Found = Port;
      return TRUE;
    }
    Offset += Size;
    if (Offset > RESOURCE_LIST_MOST_BYTES) return FALSE;
    ReadListItem(Item, Size, Key, IoRangeLength, &Port);
  }
  return FALSE;
}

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

EFI_STATUS ReadSuperIoResources(VOID* Interface, BOOLEAN PiProtocol, UINT16 IoRangeLength, PORT_RESOURCES* Found) {
  if (PiProtocol) {
    EFI_SIO_PROTOCOL* Sio = static_cast<EFI_SIO_PROTOCOL*>(Interface);
    ACPI_RESOURCE_HEADER_PTR List = {nullptr};
    const EFI_STATUS Status = Sio->GetResources(Sio, &List);
    if (!EFI_ERROR(Status)) ReadDescriptorList(List.Byte, IoRangeLength, Found);
    return Status;
  }
  SUPER_IO_LOGICAL_DEVICE_PROTOCOL* SuperIo = static_cast<SUPER_IO_LOGICAL_DEVICE_PROTOCOL*>(Interface);
  RESOURCE_LIST* List = nullptr;
  const EFI_STATUS Status = SuperIo->GetCurrentResources(SuperIo, FALSE, &List);
  if (!EFI_ERROR(Status)) *Found = ReadPortResources(List);
  return Status;
}
