// The driver image the tool boots unless told otherwise: the shipped one, as the
// build makes it. An empty path stands for the host build of the same sources,
// linked into the tool (host::BootImage chooses the form).
#pragma once

namespace console {

inline constexpr char kDefaultImagePath[] = SERIAL_CONSOLE_EFI_PATH;

}  // namespace console
