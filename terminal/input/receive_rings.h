// Between the port and the escape-sequence decoder each terminal keeps two rings:
// RawRing with the bytes as read from the port and CharRing with the characters
// decoded from them (UTF-8 on a VT-UTF8 terminal, one byte each otherwise). Both
// keep one slot free, so each holds at most 255 entries.
#pragma once

#include "include/uefi/serial_io.h"
#include "terminal/terminal_device.h"

// Reads single bytes while the port reports received data, up to *Count of them;
// *Count becomes the number stored at Buffer. A failing port ends the reading.
VOID ReadSerialBytes(EFI_SERIAL_IO_PROTOCOL* SerialIo, UINT8* Buffer, UINTN* Count);

// Moves what the port has received into RawRing (at most the ring's free room) and
// decodes what RawRing holds into CharRing.
VOID FillCharRing(TERMINAL_DEVICE* Terminal);

// Takes one UTF-8 character out of RawRing. FALSE when RawRing holds no complete
// character: it is empty, a malformed sequence was dropped, or the last sequence
// waits for its remaining bytes.
BOOLEAN DecodeUtf8Char(TERMINAL_DEVICE* Terminal, CHAR16* Char);

// CharRing: take the oldest character (FALSE when empty), append a character, or
// push one back in front so that it is the next one taken. A full ring drops what
// is appended or pushed back.
BOOLEAN TakeChar(TERMINAL_DEVICE* Terminal, CHAR16* Char);
VOID AppendChar(TERMINAL_DEVICE* Terminal, CHAR16 Char);
VOID PushBackChar(TERMINAL_DEVICE* Terminal, CHAR16 Char);
