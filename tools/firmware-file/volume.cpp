/*
 * Lays out a firmware volume around one finished firmware file. The header and block map are
 * serialized first and their checksum is patched into the buffer, then the file and the filler
 * follow.
 */
#include "tools/firmware-file/volume.h"

#include "include/pi/firmware_file.h"

namespace firmware_file {

namespace {

constexpr uint8_t kErasedByte = kVolumeErasePolarity ? 0xFF : 0x00;
constexpr uint32_t kVolumeAlignmentLog2 = 4;  // 16 bytes

// A volume in memory-mapped flash that firmware reads and does not write.
constexpr EFI_FVB_ATTRIBUTES_2 kAttributes = EFI_FVB2_READ_ENABLED_CAP | EFI_FVB2_READ_STATUS |
                                             EFI_FVB2_STICKY_WRITE | EFI_FVB2_MEMORY_MAPPED |
                                             (kVolumeErasePolarity ? EFI_FVB2_ERASE_POLARITY : 0) |
                                             EfiFvb2Alignment(kVolumeAlignmentLog2);

// Room for two map entries: one for the run of equal blocks and the zero entry that ends the map.
constexpr size_t kHeaderLength = sizeof(EFI_FIRMWARE_VOLUME_HEADER) + 2 * sizeof(EFI_FV_BLOCK_MAP_ENTRY);
static_assert(kHeaderLength % FFS_FILE_ALIGNMENT == 0, "the first file follows the header directly");

}  // namespace

Bytes Volume(const Bytes& file) {
  const size_t used = kHeaderLength + file.size();
  // Rounds up to whole blocks: 0x1001 bytes used take two blocks of 0x1000.
  const size_t blocks = (used + kVolumeBlockSize - 1) / kVolumeBlockSize;

  EFI_FIRMWARE_VOLUME_HEADER header{};
  header.FileSystemGuid = EFI_FIRMWARE_FILE_SYSTEM2_GUID;
  header.FvLength = blocks * kVolumeBlockSize;
  header.Signature = EFI_FVH_SIGNATURE;
  header.Attributes = kAttributes;
  header.HeaderLength = kHeaderLength;
  header.Revision = EFI_FVH_REVISION;

  Bytes out;
  Append(out, header);
  Append(out, EFI_FV_BLOCK_MAP_ENTRY{static_cast<uint32_t>(blocks), kVolumeBlockSize});
  Append(out, EFI_FV_BLOCK_MAP_ENTRY{0, 0});
  // This must run before the file is appended, while the buffer holds just the header and map and
  // the checksum field is still 0.
  const uint16_t checksum = Checksum16(out.data(), out.size());
  std::memcpy(out.data() + offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum), &checksum, sizeof(checksum));

  Append(out, file);
  out.resize(header.FvLength, kErasedByte);
  return out;
}

}  // namespace firmware_file
