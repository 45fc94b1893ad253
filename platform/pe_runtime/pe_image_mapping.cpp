#include "platform/pe_runtime/pe_image_mapping.h"

#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "include/pe/pe_coff.h"
#include "platform/pe_runtime/image_calls.h"

namespace host {

namespace {

constexpr size_t kPageSize = 4096;

size_t PageUp(size_t bytes) { return (bytes + kPageSize - 1) & ~(kPageSize - 1); }

// Reserves the image's range anywhere but at its preferred base.
uint8_t* Reserve(size_t size, uint64_t preferred_base) {
  void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return nullptr;
  if (reinterpret_cast<uint64_t>(at) != preferred_base) return static_cast<uint8_t*>(at);
  void* other = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  munmap(at, size);
  return other == MAP_FAILED ? nullptr : static_cast<uint8_t*>(other);
}

int SectionProtection(uint32_t characteristics) {
  int p = 0;
  if (characteristics & IMAGE_SCN_MEM_READ) p |= PROT_READ;
  if (characteristics & IMAGE_SCN_MEM_WRITE) p |= PROT_READ | PROT_WRITE;
  if (characteristics & IMAGE_SCN_MEM_EXECUTE) p |= PROT_READ | PROT_EXEC;
  return p;
}

}  // namespace

std::unique_ptr<PeMapping> PeMapping::Map(const PeLayout& layout, const uint8_t* file, size_t size,
                                          const std::string& name, std::string* error) {
  const size_t mapped = PageUp(layout.image_size);
  uint8_t* base = Reserve(mapped, layout.preferred_base);
  if (base == nullptr) {
    *error = "no host memory for an image of " + std::to_string(layout.image_size) + " bytes";
    return nullptr;
  }
  std::unique_ptr<PeMapping> image(new PeMapping(base, mapped));
  image->entry_rva_ = layout.entry_rva;
  image->subsystem_ = layout.subsystem;
  image->name_ = name;

  std::memcpy(base, file, layout.header_bytes);
  for (const PeSection& s : layout.sections) {
    std::memcpy(base + s.rva, file + s.file_offset, s.file_bytes);
    std::memset(base + s.rva + s.file_bytes, 0, s.span - s.file_bytes);
  }
  const uint64_t delta = reinterpret_cast<uint64_t>(base) - layout.preferred_base;
  for (uint32_t at : layout.dir64_fixups) {
    uint64_t value;
    std::memcpy(&value, base + at, sizeof(value));
    value += delta;
    std::memcpy(base + at, &value, sizeof(value));
  }
  (void)size;
  if (!image->Protect(layout, error)) return nullptr;
  return image;
}

// Each page gets the union of what the sections on it ask for (the headers and gaps
// are read-only); executable pages are left not executable and handed to the
// image-call boundary, which makes them executable while the image runs.
bool PeMapping::Protect(const PeLayout& layout, std::string* error) {
  const size_t pages = size_ / kPageSize;
  std::vector<int> protection(pages, PROT_READ);
  for (const PeSection& s : layout.sections) {
    if (s.span == 0) continue;
    for (size_t page = s.rva / kPageSize; page <= (s.rva + s.span - 1) / kPageSize; ++page) {
      protection[page] |= SectionProtection(s.characteristics);
    }
  }
  pe_runtime::AddressRange text[pe_runtime::kMaxTextRanges];
  int text_protection[pe_runtime::kMaxTextRanges];
  size_t text_count = 0;
  for (size_t page = 0; page < pages;) {
    size_t end = page + 1;
    while (end < pages && protection[end] == protection[page]) ++end;
    const int p = protection[page];
    uint8_t* at = base_ + page * kPageSize;
    const size_t bytes = (end - page) * kPageSize;
    if (p & PROT_EXEC) {
      if (text_count == pe_runtime::kMaxTextRanges) {
        *error = "the image has more separate executable ranges than the host can track";
        return false;
      }
      text[text_count] = {reinterpret_cast<uintptr_t>(at), reinterpret_cast<uintptr_t>(at + bytes)};
      text_protection[text_count++] = p & ~PROT_EXEC;
    }
    mprotect(at, bytes, p & ~PROT_EXEC);
    page = end;
  }
  registration_ = pe_runtime::RegisterImage(name_.c_str(), {reinterpret_cast<uintptr_t>(base_), reinterpret_cast<uintptr_t>(base_ + size_)},
                                      text, text_protection, text_count);
  if (registration_ == nullptr) {
    *error = "the host cannot track more loaded images";
    return false;
  }
  EnableImageCalls();
  return true;
}

PeMapping::~PeMapping() {
  pe_runtime::UnregisterImage(registration_);
  munmap(base_, size_);
}

}  // namespace host
