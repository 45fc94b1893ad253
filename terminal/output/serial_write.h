// Sending a buffer whole through a port's Write, however few bytes each call takes.
#pragma once

#include "include/uefi/serial_io.h"

// Write calls in a row that may take nothing before the transfer is given up, so
// that a port that keeps answering without taking bytes cannot hang its caller.
inline constexpr UINTN MAX_STALLED_WRITES = 16;

// Sends Length bytes. Success and EFI_TIMEOUT with a partial count go on with the
// rest. EFI_DEVICE_ERROR when a Write fails otherwise or MAX_STALLED_WRITES calls in
// a row move nothing; the bytes not yet taken are then dropped.
EFI_STATUS SerialWriteAll(EFI_SERIAL_IO_PROTOCOL* SerialIo, const UINT8* Buffer, UINTN Length);
