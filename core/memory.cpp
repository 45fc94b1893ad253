// Pool allocation, byte fill, overlap-safe byte copy and GUID comparison.
//
// In the image, the memset, memcpy and memmove that the compiler may call resolve
// to FillBytes and CopyBytes. Their loops therefore pass the running pointer
// through an empty asm statement, which keeps the optimiser from recognising the
// loop as a fill or copy and turning it back into a call of memset or memcpy.
#include "core/memory.h"

#include "core/globals.h"

namespace {

constexpr UINTN kFillUnit = sizeof(UINT32);
constexpr UINTN kCopyUnit = sizeof(UINT64);
constexpr UINTN kCopyBlock = 4 * kCopyUnit;
constexpr UINTN kGuidBytes = sizeof(EFI_GUID);
constexpr UINT32 kByteCopies = 0x01010101;

// Units accessed through these types may alias any object; copy units may also
// be unaligned, which x86-64 allows.
typedef UINT32 __attribute__((__may_alias__)) FILL_UNIT;
typedef UINT64 __attribute__((__may_alias__, __aligned__(1))) COPY_UNIT;

template <typename T>
inline void Opaque(T*& Pointer) {
  __asm__("" : "+r"(Pointer));
}

UINTN OffsetInUnit(const VOID* Address, UINTN Unit) { return reinterpret_cast<UINTN>(Address) & (Unit - 1); }

UINT8* CopyForwards(UINT8* Destination, const UINT8* Source, UINTN Count, bool Units) {
  UINT8* Result = Destination;
  if (Units) {
    // Four units a step for long copies (shadow rows, key records), then one.
    for (; Count >= kCopyBlock; Count -= kCopyBlock) {
      Opaque(Destination);
      COPY_UNIT* To = reinterpret_cast<COPY_UNIT*>(Destination);
      const COPY_UNIT* From = reinterpret_cast<const COPY_UNIT*>(Source);
      const UINT64 A = From[0], B = From[1], C = From[2], D = From[3];
      To[0] = A;
      To[1] = B;
      To[2] = C;
      To[3] = D;
      Destination += kCopyBlock;
      Source += kCopyBlock;
    }
    for (; Count >= kCopyUnit; Count -= kCopyUnit) {
      Opaque(Destination);
      *reinterpret_cast<COPY_UNIT*>(Destination) = *reinterpret_cast<const COPY_UNIT*>(Source);
      Destination += kCopyUnit;
      Source += kCopyUnit;
    }
  }
  for (; Count != 0; --Count) {
    Opaque(Destination);
    *Destination++ = *Source++;
  }
  return Result;
}

// Copies from the last byte down to the first.
UINT8* CopyBackwards(UINT8* Destination, const UINT8* Source, UINTN Count, bool Units) {
  UINT8* Target = Destination + Count;
  const UINT8* From = Source + Count;
  if (Units) {
    for (; Count >= kCopyUnit; Count -= kCopyUnit) {
      Opaque(Target);
      Target -= kCopyUnit;
      From -= kCopyUnit;
      *reinterpret_cast<COPY_UNIT*>(Target) = *reinterpret_cast<const COPY_UNIT*>(From);
    }
  }
  for (; Count != 0; --Count) {
    Opaque(Target);
    *--Target = *--From;
  }
  return Destination;
}

}  // namespace

VOID* AllocateBuffer(UINTN Size) {
  VOID* Buffer = nullptr;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, Size, &Buffer))) {
    return nullptr;
  }
  return Buffer;
}

VOID* AllocateZeroBuffer(UINTN Size) {
  VOID* Buffer = AllocateBuffer(Size);
  if (Buffer != nullptr) {
    gBS->SetMem(Buffer, Size, 0);
  }
  return Buffer;
}

VOID* FillBytes(VOID* Destination, UINT8 Value, UINTN Count) {
  UINT8* Target = static_cast<UINT8*>(Destination);
  if (Count >= kFillUnit) {
    for (; OffsetInUnit(Target, kFillUnit) != 0; --Count) {
      Opaque(Target);
      *Target++ = Value;
    }
    const UINT32 Unit = kByteCopies * Value;
    for (; Count >= kFillUnit; Count -= kFillUnit) {
      Opaque(Target);
      *reinterpret_cast<FILL_UNIT*>(Target) = Unit;
      Target += kFillUnit;
    }
  }
  for (; Count != 0; --Count) {
    Opaque(Target);
    *Target++ = Value;
  }
  return Destination;
}

// Copies forwards unless the destination overlaps (or touches) the source from
// above. Whole 8-byte units are used only when the ranges are at least a unit
// apart, so a unit never reads bytes that this copy has already overwritten; they
// are used at any alignment, which x86-64 allows, with no byte steps first.
VOID* CopyBytes(VOID* Destination, const VOID* Source, UINTN Count) {
  UINT8* Target = static_cast<UINT8*>(Destination);
  const UINT8* From = static_cast<const UINT8*>(Source);
  const UINTN TargetAddress = reinterpret_cast<UINTN>(Target);
  const UINTN FromAddress = reinterpret_cast<UINTN>(From);
  const UINTN Distance = TargetAddress > FromAddress ? TargetAddress - FromAddress : FromAddress - TargetAddress;
  const bool Units = Count >= kCopyUnit && Distance >= kCopyUnit;
  if (FromAddress >= TargetAddress || FromAddress + Count < TargetAddress) {
    return CopyForwards(Target, From, Count, Units);
  }
  return CopyBackwards(Target, From, Count, Units);
}

INTN CompareGuid16(const VOID* First, const VOID* Second) {
  const INT8* Left = static_cast<const INT8*>(First);
  const INT8* Right = static_cast<const INT8*>(Second);
  for (UINTN Index = 0; Index < kGuidBytes; ++Index) {
    if (Left[Index] != Right[Index]) {
      return INTN{Left[Index]} - INTN{Right[Index]};
    }
  }
  return 0;
}
