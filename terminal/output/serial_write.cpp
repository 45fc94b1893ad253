#include "terminal/output/serial_write.h"

EFI_STATUS SerialWriteAll(EFI_SERIAL_IO_PROTOCOL* SerialIo, const UINT8* Buffer, UINTN Length) {
  UINTN StalledWrites = 0;
  while (Length > 0) {
    UINTN Size = Length;
    const EFI_STATUS Status = SerialIo->Write(SerialIo, &Size, const_cast<UINT8*>(Buffer));
    if (EFI_ERROR(Status) && Status != EFI_TIMEOUT) return EFI_DEVICE_ERROR;
    // Everything taken, the common case, ends the transfer at once. A port never
    // takes more than it was offered, so a count above that is not believed either.
    if (Size >= Length) return EFI_SUCCESS;
    if (Size != 0) {
      StalledWrites = 0;
    } else if (++StalledWrites == MAX_STALLED_WRITES) {
      return EFI_DEVICE_ERROR;
    }
    Buffer += Size;
    Length -= Size;
  }
  return EFI_SUCCESS;
}
