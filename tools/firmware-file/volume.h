// A firmware volume of the firmware file system version 2 that holds one file.
#pragma once

#include "include/pi/firmware_volume.h"
#include "tools/firmware-file/bytes.h"

namespace firmware_file {

inline constexpr uint32_t kVolumeBlockSize = 0x1000;
inline constexpr bool kVolumeErasePolarity = true;

// The volume: header, block map of kVolumeBlockSize blocks, the file, and erased
// bytes up to the end of the last block.
Bytes Volume(const Bytes& file);

}  // namespace firmware_file
