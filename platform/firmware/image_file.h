// A PE32+ file read whole for the image loader. What is not a regular file of a size
// an image can have is refused before it is read: a device would be read without
// end, a directory reads as nothing. A program that boots one file many times (a
// reboot is a new platform and a new load) reads it once and loads the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "include/uefi/base.h"

namespace host {

struct ImageFile {
  EFI_STATUS status = EFI_SUCCESS;  // EFI_NOT_FOUND or EFI_LOAD_ERROR when it cannot be read
  std::string refusal;              // why it cannot; empty when it was read
  std::vector<uint8_t> bytes;
};

ImageFile ReadImageFile(const std::string& path);

// "SerialConsole.efi" for "build/SerialConsole.efi".
std::string ImageFileName(const std::string& path);

}  // namespace host
