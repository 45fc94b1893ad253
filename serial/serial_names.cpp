// Port names, counted in the order ports start (not by UID), shared by Super I/O
// ports and platform-described ports that are not on a PCI card.
#include "serial/serial_names.h"

#include "core/globals.h"
#include "core/memory.h"
#include "core/number_text.h"
#include "include/image_state.h"

namespace {

// The first ten names, one after the other, each kComNameStride characters from the
// last: the names are found by arithmetic and no pointer to them is stored in the
// image, which then needs no relocation for them.
constexpr UINTN kComNameStride = 5;
constexpr CHAR16 ComNames[] = u"COM1\0COM2\0COM3\0COM4\0COM5\0COM6\0COM7\0COM8\0COM9\0COM10";
static_assert(sizeof(ComNames) / sizeof(CHAR16) == COM_NAME_TABLE_ENTRIES * kComNameStride + 1);

// Buffer sizes in bytes, zero-filled, of the formatted names.
constexpr UINTN kPciCardPortNameBytes = 75;
constexpr UINTN kPciControllerNameBytes = 50;
// "COM" and up to three digits of the byte-wide counter.
constexpr UINTN kComNameBytes = 8 * sizeof(CHAR16);

IMAGE_STATE UINT8 ComNameCounter = 0;

// The longest name put together: "COM (Pci Dev", ", Func", ", Port", ")" and three
// numbers of up to eight hexadecimal digits, and its NUL.
constexpr UINTN kLongestNameChars = 12 + 6 + 6 + 1 + 3 * 8 + 1;

// Copies Text to At without its NUL; returns the end.
CHAR16* PutText(CHAR16* At, const CHAR16* Text) {
  while (*Text != 0) *At++ = *Text++;
  return At;
}

// Copies the name from Name up to End into a zero-filled pool buffer of Bytes bytes,
// cut to fit with its NUL.
const CHAR16* PooledName(UINTN Bytes, const CHAR16* Name, const CHAR16* End) {
  CHAR16* Pooled = static_cast<CHAR16*>(AllocateZeroBuffer(Bytes));
  if (Pooled == nullptr) return nullptr;
  const UINTN Room = Bytes / sizeof(CHAR16) - 1;
  const UINTN Length = static_cast<UINTN>(End - Name);
  CopyBytes(Pooled, Name, (Length < Room ? Length : Room) * sizeof(CHAR16));
  return Pooled;
}

// "COM (Pci DevD, FuncF" with both numbers in hexadecimal; returns the end.
CHAR16* PutPciName(CHAR16* At, UINTN Device, UINTN Function) {
  At = PutNumber(PutText(At, u"COM (Pci Dev"), static_cast<UINT32>(Device), HEXADECIMAL_BASE);
  return PutNumber(PutText(At, u", Func"), static_cast<UINT32>(Function), HEXADECIMAL_BASE);
}

}  // namespace

const CHAR16* NextComName() {
  UINT8 Index = ComNameCounter++;
  if (Index < COM_NAME_TABLE_ENTRIES) return &ComNames[Index * kComNameStride];
  CHAR16 Name[kLongestNameChars];
  CHAR16* End = PutNumber(PutText(Name, u"COM"), static_cast<UINT32>(Index) + 1, DECIMAL_BASE);
  return PooledName(kComNameBytes, Name, End);
}

const CHAR16* FormatPciCardPortName(UINTN Device, UINTN Function, UINTN Port) {
  CHAR16 Name[kLongestNameChars];
  CHAR16* End = PutNumber(PutText(PutPciName(Name, Device, Function), u", Port"), static_cast<UINT32>(Port),
                          HEXADECIMAL_BASE);
  return PooledName(kPciCardPortNameBytes, Name, PutText(End, u")"));
}

const CHAR16* FormatPciControllerName(UINTN Device, UINTN Function) {
  CHAR16 Name[kLongestNameChars];
  return PooledName(kPciControllerNameBytes, Name, PutText(PutPciName(Name, Device, Function), u")"));
}

VOID FreeSerialPortName(const CHAR16* Name) {
  if (Name == nullptr) return;
  const UINTN Address = reinterpret_cast<UINTN>(Name);
  if (Address >= reinterpret_cast<UINTN>(ComNames) && Address < reinterpret_cast<UINTN>(ComNames) + sizeof(ComNames)) {
    return;
  }
  gBS->FreePool(const_cast<CHAR16*>(Name));
}
