// Reading a PE32+ file as the firmware's image loader does before it maps anything:
// every header, section and relocation is checked against the file and the image
// it describes. The parser only reads the bytes it is given; it maps, allocates
// outside its result and changes nothing, so it can be run on any buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "include/uefi/base.h"

namespace host {

// The largest image the loader takes; no boot-service driver comes near it, and a
// larger size in a header is a corrupt one. A file larger than this is no image.
inline constexpr uint32_t kMaxPeImageSize = 64u << 20;

struct PeSection {
  std::string name;
  uint32_t rva = 0;
  uint32_t span = 0;         // bytes the section takes in the image
  uint32_t file_offset = 0;
  uint32_t file_bytes = 0;   // bytes copied from the file; the rest of the span is zero
  uint32_t characteristics = 0;
};

struct PeLayout {
  uint64_t preferred_base = 0;
  uint32_t image_size = 0;
  uint32_t header_bytes = 0;
  uint32_t section_alignment = 0;
  uint32_t entry_rva = 0;
  uint16_t subsystem = 0;
  std::vector<PeSection> sections;
  std::vector<uint32_t> dir64_fixups;  // image offsets of the 64-bit addresses to relocate
};

// Why a file is refused: EFI_UNSUPPORTED for an image of a kind this loader does not
// run (another machine, another subsystem, a relocation type it does not apply),
// EFI_LOAD_ERROR for a file that is truncated or contradicts itself.
struct PeRefusal {
  EFI_STATUS status = EFI_SUCCESS;
  std::string message;
};

struct PeParseResult {
  std::optional<PeLayout> layout;
  PeRefusal refusal;  // set when layout is empty
};

PeParseResult ParsePeImage(const uint8_t* data, size_t size);

}  // namespace host
