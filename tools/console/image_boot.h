// Puts the driver image into a platform and runs its entry, as the DXE dispatcher
// would. The one place that decides which form of the image the tool boots.
#pragma once

#include <string>

#include "platform/firmware/platform.h"

namespace console {

// The shipped image, as the build makes it.
inline constexpr char kDefaultImagePath[] = SERIAL_CONSOLE_EFI_PATH;

struct ImageLoad {
  EFI_STATUS status = EFI_SUCCESS;  // the entry's, or the loader's refusal
  std::string refusal;              // why the loader refused the file; empty when it ran
};

// Loads the PE32+ file at `path` with the platform's loader and runs its entry; an
// empty path boots the host build of the same sources, linked into the tool.
ImageLoad LoadFirmwareImage(host::Platform& platform, const std::string& path);

}  // namespace console
