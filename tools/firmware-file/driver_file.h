// A firmware file of type driver: the header with both checksums in front of its
// sections, each section on a 4-byte boundary of the file.
#pragma once

#include "include/pi/firmware_file.h"
#include "tools/firmware-file/bytes.h"

namespace firmware_file {

// The file as a volume with the given erase polarity stores it (state bits
// complemented when erased bits read 1); empty when it would not fit the 24-bit
// size field.
Bytes DriverFile(const EFI_GUID& name, const std::vector<Bytes>& sections, bool erase_polarity);

}  // namespace firmware_file
