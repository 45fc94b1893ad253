// Port names, counted in the order ports start (not by UID), shared by Super I/O
// ports and platform-described ports that are not on a PCI card.
#include "serial/serial_names.h"

#include "core/format.h"
#include "core/globals.h"
#include "core/memory.h"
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

// Formats into a zero-filled pool buffer of Bytes bytes; the text is cut to fit.
const CHAR16* FormatPooledName(UINTN Bytes, const CHAR16* Format, UINT64 First, UINT64 Second, UINT64 Third) {
  CHAR16* Name = static_cast<CHAR16*>(AllocateZeroBuffer(Bytes));
  if (Name == nullptr) return nullptr;
  FormatStringN(Name, Bytes / sizeof(CHAR16), Format, First, Second, Third);
  return Name;
}

}  // namespace

const CHAR16* NextComName() {
  UINT8 Index = ComNameCounter++;
  if (Index < COM_NAME_TABLE_ENTRIES) return &ComNames[Index * kComNameStride];
  return FormatPooledName(kComNameBytes, u"COM%d", static_cast<UINT64>(Index) + 1, 0, 0);
}

const CHAR16* FormatPciCardPortName(UINTN Device, UINTN Function, UINTN Port) {
  return FormatPooledName(kPciCardPortNameBytes, u"COM (Pci Dev%X, Func%X, Port%X)", Device, Function, Port);
}

const CHAR16* FormatPciControllerName(UINTN Device, UINTN Function) {
  return FormatPooledName(kPciControllerNameBytes, u"COM (Pci Dev%X, Func%X)", Device, Function, 0);
}

VOID FreeSerialPortName(const CHAR16* Name) {
  if (Name == nullptr) return;
  const UINTN Address = reinterpret_cast<UINTN>(Name);
  if (Address >= reinterpret_cast<UINTN>(ComNames) && Address < reinterpret_cast<UINTN>(ComNames) + sizeof(ComNames)) {
    return;
  }
  gBS->FreePool(const_cast<CHAR16*>(Name));
}
