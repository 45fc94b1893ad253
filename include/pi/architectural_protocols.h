// GUIDs of the DXE architectural protocols a dependency expression of this image
// can name. Each is installed with a null interface once its service works.
#pragma once

#include "include/uefi/base.h"

// GetVariable, GetNextVariableName and SetVariable of volatile variables work.
inline constexpr EFI_GUID EFI_VARIABLE_ARCH_PROTOCOL_GUID = {
    0x1E5668E2, 0x8481, 0x11D4, {0xBC, 0xF1, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};
// SetVariable of non-volatile variables works.
inline constexpr EFI_GUID EFI_VARIABLE_WRITE_ARCH_PROTOCOL_GUID = {
    0x6441F818, 0x6362, 0x4E44, {0xB5, 0x70, 0x7D, 0xBA, 0x31, 0xDD, 0x24, 0x53}};
