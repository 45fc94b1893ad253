/*
 * Builds the sections of a driver file as byte buffers. Separate functions make the payloads, and
 * Section puts the common header in front, with a size that counts header and payload.
 */
#include "tools/firmware-file/sections.h"

#include "include/pi/dependency_expression.h"

namespace firmware_file {

Bytes Section(EFI_SECTION_TYPE type, const Bytes& payload) {
  const size_t size = sizeof(EFI_COMMON_SECTION_HEADER) + payload.size();
  if (size > SECTION_MAX_SIZE) return {};
  EFI_COMMON_SECTION_HEADER header{};
  Put24(header.Size, size);
  header.Type = type;
  Bytes out;
  Append(out, header);
  Append(out, payload);
  return out;
}

Bytes DependencyExpression(const EFI_GUID* const* guids, size_t count) {
  Bytes out;
  for (size_t i = 0; i < count; i++) {
    out.push_back(EFI_DEP_PUSH);
    Append(out, *guids[i]);
    // AND comes after its second operand: three GUIDs give PUSH, PUSH, AND, PUSH, AND, END.
    if (i > 0) out.push_back(EFI_DEP_AND);
  }
  // With no GUIDs the expression is TRUE, END.
  if (count == 0) out.push_back(EFI_DEP_TRUE);
  out.push_back(EFI_DEP_END);
  return out;
}

Bytes Ucs2String(std::u16string_view text) {
  Bytes out;
  for (char16_t c : text) Append(out, c);
  Append(out, char16_t{0});
  return out;
}

Bytes VersionPayload(uint16_t build_number, std::u16string_view version) {
  Bytes out;
  Append(out, EFI_VERSION_SECTION_FIELDS{build_number});
  Append(out, Ucs2String(version));
  return out;
}

}  // namespace firmware_file
