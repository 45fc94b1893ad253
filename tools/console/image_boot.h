// Puts the driver image into a platform and runs its entry, as the DXE dispatcher
// would. The one place that decides which build of the image the tool boots.
#pragma once

#include <string>

#include "platform/firmware/platform.h"

namespace console {

// Where the shipped image is built.
inline constexpr char kDefaultImagePath[] = "build/SerialConsole.efi";

// Loads the image and returns its entry's status. `path` names the image file; the
// host build of the same sources, linked into the tool, is what runs for now.
EFI_STATUS LoadFirmwareImage(host::Platform& platform, const std::string& path);

}  // namespace console
