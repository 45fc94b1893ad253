// Which form of the driver image a host program boots, chosen in one place: the host
// build of the sources linked into the program, or a PE32+ file run through the
// platform's loader. Either way the image's entry runs as the DXE dispatcher would
// run it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/firmware/platform.h"

namespace host {

enum class ImageForm { HostBuild, PeImage };

struct ImageBoot {
  EFI_STATUS status = EFI_SUCCESS;  // the entry's, or the loader's refusal
  std::string refusal;              // why the loader refused the file; empty when it ran
};

// Boots the image in the given form. For the PE form, `file` names the PE32+ file;
// when `bytes` holds its contents already (read once for many boots, ReadImageFile
// in platform/firmware/image_file.h), they are loaded under the file's name instead
// of reading the file again.
ImageBoot BootImage(Platform& platform, ImageForm form, const std::string& file = {},
                    std::span<const uint8_t> bytes = {});

}  // namespace host
