#include "tools/firmware-file/driver_file.h"

#include "include/pi/file_section.h"

namespace firmware_file {

namespace {

// The padding between sections is not part of any section; zeros are what a
// reader expects there.
constexpr uint8_t kSectionPad = 0x00;
constexpr EFI_FFS_FILE_STATE kValidFile =
    EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID;

}  // namespace

Bytes DriverFile(const EFI_GUID& name, const std::vector<Bytes>& sections, bool erase_polarity) {
  Bytes data;
  for (const Bytes& section : sections) {
    // The header is 24 bytes, so an offset in the data that is a multiple of 4 is
    // one in the file too.
    PadTo(data, SECTION_ALIGNMENT, kSectionPad);
    Append(data, section);
  }
  const size_t size = sizeof(EFI_FFS_FILE_HEADER) + data.size();
  if (size > FFS_MAX_FILE_SIZE) return {};

  EFI_FFS_FILE_HEADER header{};
  header.Name = name;
  header.Type = EFI_FV_FILETYPE_DRIVER;
  // A driver is copied into memory before it runs, so its data needs no alignment
  // beyond the volume's; the data checksum guards the image on the flash.
  header.Attributes = FFS_ATTRIB_CHECKSUM;
  Put24(header.Size, size);
  // The header checksum is taken with State and the file checksum at 0.
  header.IntegrityCheck.Header = Checksum8(reinterpret_cast<const uint8_t*>(&header), sizeof(header));
  header.IntegrityCheck.File = Checksum8(data.data(), data.size());
  header.State = erase_polarity ? static_cast<EFI_FFS_FILE_STATE>(~kValidFile) : kValidFile;

  Bytes out;
  Append(out, header);
  Append(out, data);
  return out;
}

}  // namespace firmware_file
