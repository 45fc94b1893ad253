// The leaf sections of a driver file, each a common section header and its payload.
#pragma once

#include <string_view>

#include "include/pi/file_section.h"
#include "tools/firmware-file/bytes.h"

namespace firmware_file {

// A section of `type` around `payload`; empty when the section would not fit the
// 24-bit size field.
Bytes Section(EFI_SECTION_TYPE type, const Bytes& payload);

// PUSH of every GUID, AND between them, END.
Bytes DependencyExpression(const EFI_GUID* const* guids, size_t count);

// A NUL-terminated UCS-2 string, as user-interface and version sections hold it.
Bytes Ucs2String(std::u16string_view text);

Bytes VersionPayload(uint16_t build_number, std::u16string_view version);

}  // namespace firmware_file
