// Receive buffering: bytes from the port into RawRing, characters into CharRing.
// Nothing is read from the port until an input path polls; every byte costs one
// GetControl and one single-byte Read.
#include "terminal/input/receive_rings.h"

#include "terminal/terminal_types.h"

namespace {

constexpr UINTN kRawSlots = TERMINAL_RAW_RING_SIZE;
constexpr UINTN kCharSlots = TERMINAL_CHAR_RING_SIZE;

UINTN RingCount(UINTN Head, UINTN Tail, UINTN Slots) { return (Tail % Slots + Slots - Head % Slots) % Slots; }
UINT16 RingStep(UINTN Index, UINTN By, UINTN Slots) { return static_cast<UINT16>((Index % Slots + By) % Slots); }

UINTN RawCount(const TERMINAL_DEVICE* Terminal) {
  return RingCount(Terminal->RawHead, Terminal->RawTail, kRawSlots);
}
UINT8 PeekRaw(const TERMINAL_DEVICE* Terminal, UINTN Offset) {
  return Terminal->RawRing[(Terminal->RawHead + Offset) % kRawSlots];
}
VOID DropRaw(TERMINAL_DEVICE* Terminal, UINTN Count) {
  Terminal->RawHead = RingStep(Terminal->RawHead, Count, kRawSlots);
}

UINTN CharCount(const TERMINAL_DEVICE* Terminal) {
  return RingCount(Terminal->CharHead, Terminal->CharTail, kCharSlots);
}

// Fills the free room of RawRing from the port: first up to the end of the array,
// then, only when that part was filled completely, from index 0 on.
VOID ReadIntoRawRing(TERMINAL_DEVICE* Terminal) {
  const UINTN Free = kRawSlots - 1 - RawCount(Terminal);
  if (Free == 0 || Terminal->SerialIo == nullptr) return;
  const UINTN Tail = Terminal->RawTail % kRawSlots;
  const UINTN First = Free < kRawSlots - Tail ? Free : kRawSlots - Tail;
  const UINTN Second = Free - First;
  UINTN Stored = First;
  ReadSerialBytes(Terminal->SerialIo, &Terminal->RawRing[Tail], &Stored);
  if (Stored == First && Second != 0) {
    UINTN Wrapped = Second;
    ReadSerialBytes(Terminal->SerialIo, &Terminal->RawRing[0], &Wrapped);
    Stored += Wrapped;
  }
  Terminal->RawTail = RingStep(Tail, Stored, kRawSlots);
}

// The lead-byte forms of UTF-8 up to three bytes, which cover every CHAR16.
struct UTF8_FORM {
  UINT8 LeadMask;
  UINT8 LeadPattern;
  UINT8 ValueBits;  // mask of the lead byte's value bits
  UINT8 Length;
};
constexpr UTF8_FORM Utf8FormTable[] = {
    {0x80, 0x00, 0x7F, 1},
    {0xE0, 0xC0, 0x1F, 2},
    {0xF0, 0xE0, 0x0F, 3},
};
constexpr UINT8 kContinuationMask = 0xC0;
constexpr UINT8 kContinuationPattern = 0x80;
constexpr UINT8 kContinuationBits = 0x3F;
constexpr UINTN kContinuationShift = 6;

const UTF8_FORM* FindUtf8Form(UINT8 Lead) {
  for (const UTF8_FORM& Form : Utf8FormTable) {
    if ((Lead & Form.LeadMask) == Form.LeadPattern) return &Form;
  }
  return nullptr;
}

// The decoders of the terminal types (TerminalTypeTable). One byte is one character
// on VT100, VT100+ and PC-ANSI terminals: every waiting byte becomes one.
VOID DecodeBytes(TERMINAL_DEVICE* Terminal) {
  for (UINTN Waiting = RawCount(Terminal); Waiting != 0; Waiting--) {
    AppendChar(Terminal, PeekRaw(Terminal, 0));
    DropRaw(Terminal, 1);
  }
}

// On VT-UTF8 terminals, characters up to the first sequence that yields none.
VOID DecodeUtf8Chars(TERMINAL_DEVICE* Terminal) {
  CHAR16 Char;
  while (DecodeUtf8Char(Terminal, &Char)) AppendChar(Terminal, Char);
}

}  // namespace

VOID ReadSerialBytes(EFI_SERIAL_IO_PROTOCOL* SerialIo, UINT8* Buffer, UINTN* Count) {
  const UINTN Wanted = *Count;
  UINTN Stored = 0;
  while (Stored < Wanted) {
    UINT32 Control = 0;
    if (EFI_ERROR(SerialIo->GetControl(SerialIo, &Control))) break;
    if ((Control & EFI_SERIAL_INPUT_BUFFER_EMPTY) != 0) break;
    UINTN Size = 1;
    if (EFI_ERROR(SerialIo->Read(SerialIo, &Size, Buffer + Stored)) || Size != 1) break;
    Stored++;
  }
  *Count = Stored;
}

VOID FillCharRing(TERMINAL_DEVICE* Terminal) {
  ReadIntoRawRing(Terminal);
  switch (TerminalTypeOf(Terminal->TerminalType)->Decode) {
    case DecoderBytes:
      DecodeBytes(Terminal);
      break;
    case DecoderUtf8Chars:
      DecodeUtf8Chars(Terminal);
      break;
    default:  // a type number that names no type: the bytes stay in RawRing
      break;
  }
}

// A malformed sequence is dropped up to the byte that broke it; that byte is not a
// continuation and stays, to be decoded on its own next (a stray lead byte does not
// take the ESC or Enter typed after it). A sequence whose remaining bytes have not
// arrived yet stays in RawRing whole, so a character that the line delivers in two
// polls is not lost.
BOOLEAN DecodeUtf8Char(TERMINAL_DEVICE* Terminal, CHAR16* Char) {
  const UINTN Waiting = RawCount(Terminal);
  if (Waiting == 0) return FALSE;
  const UINT8 Lead = PeekRaw(Terminal, 0);
  const UTF8_FORM* Form = FindUtf8Form(Lead);
  if (Form == nullptr) {
    DropRaw(Terminal, 1);
    return FALSE;
  }
  UINT32 Value = Lead & Form->ValueBits;
  for (UINTN Index = 1; Index < Form->Length; Index++) {
    if (Index == Waiting) return FALSE;
    const UINT8 Next = PeekRaw(Terminal, Index);
    if ((Next & kContinuationMask) != kContinuationPattern) {
      DropRaw(Terminal, Index);
      return FALSE;
    }
    Value = (Value << kContinuationShift) | (Next & kContinuationBits);
  }
  DropRaw(Terminal, Form->Length);
  *Char = static_cast<CHAR16>(Value);
  return TRUE;
}

BOOLEAN TakeChar(TERMINAL_DEVICE* Terminal, CHAR16* Char) {
  if (CharCount(Terminal) == 0) return FALSE;
  *Char = Terminal->CharRing[Terminal->CharHead % kCharSlots];
  Terminal->CharHead = RingStep(Terminal->CharHead, 1, kCharSlots);
  return TRUE;
}

VOID AppendChar(TERMINAL_DEVICE* Terminal, CHAR16 Char) {
  if (CharCount(Terminal) == kCharSlots - 1) return;
  Terminal->CharRing[Terminal->CharTail % kCharSlots] = Char;
  Terminal->CharTail = RingStep(Terminal->CharTail, 1, kCharSlots);
}

VOID PushBackChar(TERMINAL_DEVICE* Terminal, CHAR16 Char) {
  if (CharCount(Terminal) == kCharSlots - 1) return;
  Terminal->CharHead = RingStep(Terminal->CharHead, kCharSlots - 1, kCharSlots);
  Terminal->CharRing[Terminal->CharHead] = Char;
}
