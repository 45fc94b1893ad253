// Malformed PE32+ files through the host platform's image loader: the parser that
// checks every header, section and relocation against the file, and the mapping
// that copies, zero-fills, relocates and protects an image the parser accepted.
// Nothing is run. Each file is in a buffer of exactly its size, so a read past its
// end is caught; an accepted layout must describe an image that fits in itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/pe_runtime/pe_image_mapping.h"
#include "platform/pe_runtime/pe_image_parser.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "fuzz harness: an accepted image %s\n", what);
  std::abort();
}

bool Inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

void CheckLayout(const host::PeLayout& layout, size_t file_size) {
  if (layout.header_bytes > layout.image_size) Finding("has headers larger than the image");
  if (layout.entry_rva >= layout.image_size) Finding("is entered outside itself");
  for (const host::PeSection& section : layout.sections) {
    if (!Inside(section.rva, section.span, layout.image_size)) Finding("has a section outside the image");
    if (section.file_bytes > section.span) Finding("copies more of a section than it spans");
    // A section with no bytes in the file may name any offset: nothing is copied.
    if (section.file_bytes != 0 && !Inside(section.file_offset, section.file_bytes, file_size)) {
      Finding("copies a section from outside the file");
    }
  }
  for (uint32_t fixup : layout.dir64_fixups) {
    if (!Inside(fixup, sizeof(uint64_t), layout.image_size)) Finding("relocates an address outside the image");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  const host::PeParseResult parsed = host::ParsePeImage(file.data(), file.size());
  if (!parsed.layout) return 0;
  CheckLayout(*parsed.layout, file.size());
  std::string error;
  std::unique_ptr<host::PeMapping> mapping = host::PeMapping::Map(*parsed.layout, file.data(), file.size(), "fuzz", &error);
  if (mapping && mapping->Size() < parsed.layout->image_size) Finding("was mapped smaller than it is");
  return 0;
}
