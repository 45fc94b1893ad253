// The line settings of a port: the SetAttributes member of every port's Serial I/O
// protocol.
#pragma once

#include "include/uefi/serial_io.h"

EFI_STATUS EFIAPI SerialSetAttributes(EFI_SERIAL_IO_PROTOCOL* This, UINT64 BaudRate,
                                      UINT32 ReceiveFifoDepth, UINT32 Timeout,
                                      EFI_PARITY_TYPE Parity, UINT8 DataBits,
                                      EFI_STOP_BITS_TYPE StopBits);
