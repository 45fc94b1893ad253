#include "platform/pe_runtime/pe_image_parser.h"

#include <cstdio>
#include <cstring>

#include "include/pe/pe_coff.h"

namespace host {

namespace {

constexpr uint32_t kMinFileAlignment = 0x200;
constexpr uint32_t kMaxFileAlignment = 0x10000;
constexpr size_t kRelocationEntryBytes = 2;
constexpr unsigned kRelocationTypeShift = 12;
constexpr uint16_t kRelocationOffsetMask = 0x0FFF;

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

class Parser {
 public:
  Parser(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  PeParseResult Run() {
    if (!ReadHeaders() || !ReadSections() || !CheckEntryPoint() || !ReadRelocations()) {
      return PeParseResult{std::nullopt, refusal_};
    }
    return PeParseResult{layout_, {}};
  }

 private:
  bool Refuse(EFI_STATUS status, std::string message) {
    refusal_ = PeRefusal{status, std::move(message)};
    return false;
  }
  bool Corrupt(std::string message) { return Refuse(EFI_LOAD_ERROR, std::move(message)); }
  bool Unsupported(std::string message) { return Refuse(EFI_UNSUPPORTED, std::move(message)); }

  // Copies a structure out of the file when all of it lies inside.
  template <class T>
  bool Read(uint64_t offset, T* out) const {
    if (offset > size_ || size_ - offset < sizeof(T)) return false;
    std::memcpy(out, data_ + offset, sizeof(T));
    return true;
  }

  bool ReadHeaders();
  bool CheckOptionalHeader();
  bool ReadSections();
  bool CheckSection(const IMAGE_SECTION_HEADER& header, size_t index, uint64_t previous_end);
  bool CheckEntryPoint();
  bool ReadRelocations();
  bool ReadRelocationBlock(uint64_t file_offset, uint32_t remaining, uint32_t* block_size);
  const PeSection* SectionAt(uint32_t rva, uint32_t bytes) const;

  const uint8_t* data_;
  size_t size_;
  IMAGE_FILE_HEADER file_{};
  IMAGE_OPTIONAL_HEADER64 optional_{};
  uint64_t section_table_ = 0;
  PeLayout layout_;
  PeRefusal refusal_;
};

bool Parser::ReadHeaders() {
  IMAGE_DOS_HEADER dos;
  if (!Read(0, &dos)) return Corrupt("file of " + std::to_string(size_) + " bytes is too short for an MS-DOS header");
  if (dos.e_magic != IMAGE_DOS_SIGNATURE) return Unsupported("no MS-DOS signature \"MZ\" at the start of the file");
  uint32_t signature = 0;
  const uint64_t nt = dos.e_lfanew;
  if (!Read(nt, &signature) || !Read(nt + sizeof(signature), &file_)) {
    return Corrupt("PE header offset " + Hex(nt) + " lies past the end of the file");
  }
  if (signature != IMAGE_NT_SIGNATURE) return Unsupported("no PE signature at offset " + Hex(nt));
  if (file_.Machine != IMAGE_FILE_MACHINE_AMD64) {
    return Unsupported("machine " + Hex(file_.Machine) + " is not x86-64 (0x8664)");
  }
  const uint64_t optional_at = nt + sizeof(signature) + sizeof(IMAGE_FILE_HEADER);
  if (file_.SizeOfOptionalHeader < IMAGE_OPTIONAL_HEADER64_FIXED_SIZE) {
    return Corrupt("optional header of " + std::to_string(file_.SizeOfOptionalHeader) + " bytes is too short for PE32+");
  }
  if (optional_at + file_.SizeOfOptionalHeader > size_) return Corrupt("optional header runs past the end of the file");
  const size_t copied = file_.SizeOfOptionalHeader < sizeof(optional_) ? file_.SizeOfOptionalHeader : sizeof(optional_);
  std::memcpy(&optional_, data_ + optional_at, copied);
  section_table_ = optional_at + file_.SizeOfOptionalHeader;
  return CheckOptionalHeader();
}

bool Parser::CheckOptionalHeader() {
  const IMAGE_OPTIONAL_HEADER64& o = optional_;
  if (o.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return Unsupported("optional header magic " + Hex(o.Magic) + " is not PE32+ (0x20B)");
  if (o.Subsystem != IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER && o.Subsystem != IMAGE_SUBSYSTEM_EFI_APPLICATION) {
    return Unsupported("subsystem " + std::to_string(o.Subsystem) + " is neither an EFI boot-service driver (11) nor an EFI application (10)");
  }
  const uint64_t directories_end =
      IMAGE_OPTIONAL_HEADER64_FIXED_SIZE + uint64_t{o.NumberOfRvaAndSizes} * sizeof(IMAGE_DATA_DIRECTORY);
  if (o.NumberOfRvaAndSizes > IMAGE_NUMBEROF_DIRECTORY_ENTRIES || directories_end > file_.SizeOfOptionalHeader) {
    return Corrupt(std::to_string(o.NumberOfRvaAndSizes) + " data directories do not fit the optional header");
  }
  if (!IsPowerOfTwo(o.FileAlignment) || o.FileAlignment < kMinFileAlignment || o.FileAlignment > kMaxFileAlignment) {
    return Corrupt("file alignment " + Hex(o.FileAlignment) + " is not a power of two from 0x200 to 0x10000");
  }
  if (!IsPowerOfTwo(o.SectionAlignment) || o.SectionAlignment < o.FileAlignment) {
    return Corrupt("section alignment " + Hex(o.SectionAlignment) + " is not a power of two at least the file alignment");
  }
  if (o.SizeOfImage == 0 || o.SizeOfImage > kMaxPeImageSize) return Corrupt("image size " + Hex(o.SizeOfImage) + " is out of range");
  if (o.SizeOfImage % o.SectionAlignment != 0) return Corrupt("image size " + Hex(o.SizeOfImage) + " is not a multiple of the section alignment");
  if (o.SizeOfHeaders > o.SizeOfImage || o.SizeOfHeaders > size_) {
    return Corrupt("headers of " + Hex(o.SizeOfHeaders) + " bytes exceed the image or the file");
  }
  if (o.ImageBase % o.SectionAlignment != 0) return Corrupt("preferred base " + Hex(o.ImageBase) + " is not section-aligned");
  layout_.preferred_base = o.ImageBase;
  layout_.image_size = o.SizeOfImage;
  layout_.header_bytes = o.SizeOfHeaders;
  layout_.section_alignment = o.SectionAlignment;
  layout_.entry_rva = o.AddressOfEntryPoint;
  layout_.subsystem = o.Subsystem;
  return true;
}

bool Parser::ReadSections() {
  if (file_.NumberOfSections == 0) return Corrupt("the image has no sections");
  const uint64_t table_end = section_table_ + uint64_t{file_.NumberOfSections} * sizeof(IMAGE_SECTION_HEADER);
  if (table_end > size_) return Corrupt("section table runs past the end of the file");
  if (table_end > optional_.SizeOfHeaders) return Corrupt("section table runs past the headers");
  uint64_t previous_end = optional_.SizeOfHeaders;
  for (size_t i = 0; i < file_.NumberOfSections; ++i) {
    IMAGE_SECTION_HEADER header{};
    Read(section_table_ + i * sizeof(IMAGE_SECTION_HEADER), &header);
    if (!CheckSection(header, i, previous_end)) return false;
    previous_end = uint64_t{layout_.sections.back().rva} + layout_.sections.back().span;
  }
  return true;
}

bool Parser::CheckSection(const IMAGE_SECTION_HEADER& h, size_t index, uint64_t previous_end) {
  PeSection s;
  s.name.assign(reinterpret_cast<const char*>(h.Name), strnlen(reinterpret_cast<const char*>(h.Name), IMAGE_SIZEOF_SHORT_NAME));
  const std::string what = "section " + std::to_string(index) + " (" + s.name + ")";
  s.rva = h.VirtualAddress;
  s.span = h.VirtualSize != 0 ? h.VirtualSize : h.SizeOfRawData;
  s.file_offset = h.PointerToRawData;
  s.file_bytes = h.SizeOfRawData < s.span ? h.SizeOfRawData : s.span;
  s.characteristics = h.Characteristics;
  if (s.rva % optional_.SectionAlignment != 0) return Corrupt(what + " at " + Hex(s.rva) + " is not section-aligned");
  if (s.rva < previous_end) return Corrupt(what + " at " + Hex(s.rva) + " overlaps the headers or the section before it");
  if (uint64_t{s.rva} + s.span > optional_.SizeOfImage) {
    return Corrupt(what + " (" + Hex(s.rva) + " + " + Hex(s.span) + ") extends past the image size " + Hex(optional_.SizeOfImage));
  }
  if (h.SizeOfRawData != 0 && uint64_t{h.PointerToRawData} + h.SizeOfRawData > size_) {
    return Corrupt(what + " data (" + Hex(h.PointerToRawData) + " + " + Hex(h.SizeOfRawData) + ") runs past the end of the file");
  }
  if (h.SizeOfRawData != 0 && h.PointerToRawData % optional_.FileAlignment != 0) {
    return Corrupt(what + " data at " + Hex(h.PointerToRawData) + " is not file-aligned");
  }
  layout_.sections.push_back(std::move(s));
  return true;
}

const PeSection* Parser::SectionAt(uint32_t rva, uint32_t bytes) const {
  for (const PeSection& s : layout_.sections) {
    if (rva >= s.rva && uint64_t{rva} + bytes <= uint64_t{s.rva} + s.span) return &s;
  }
  return nullptr;
}

bool Parser::CheckEntryPoint() {
  const PeSection* s = SectionAt(layout_.entry_rva, 1);
  if (s == nullptr || (s->characteristics & IMAGE_SCN_MEM_EXECUTE) == 0) {
    return Corrupt("entry point " + Hex(layout_.entry_rva) + " is not inside an executable section");
  }
  return true;
}

bool Parser::ReadRelocations() {
  IMAGE_DATA_DIRECTORY dir{};
  if (optional_.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_BASERELOC) {
    dir = optional_.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
  }
  if (dir.Size == 0) {
    if ((file_.Characteristics & IMAGE_FILE_RELOCS_STRIPPED) != 0) {
      return Unsupported("relocations are stripped, so the image can run only at its preferred base " + Hex(optional_.ImageBase));
    }
    return true;
  }
  const PeSection* s = SectionAt(dir.VirtualAddress, dir.Size);
  if (s == nullptr || uint64_t{dir.VirtualAddress - s->rva} + dir.Size > s->file_bytes) {
    return Corrupt("relocation directory (" + Hex(dir.VirtualAddress) + " + " + Hex(dir.Size) + ") is not inside a section's file data");
  }
  const uint64_t start = uint64_t{s->file_offset} + (dir.VirtualAddress - s->rva);
  for (uint32_t done = 0; done < dir.Size;) {
    uint32_t block = 0;
    if (!ReadRelocationBlock(start + done, dir.Size - done, &block)) return false;
    done += block;
  }
  return true;
}

bool Parser::ReadRelocationBlock(uint64_t at, uint32_t remaining, uint32_t* block_size) {
  IMAGE_BASE_RELOCATION block;
  if (remaining < sizeof(block) || !Read(at, &block)) return Corrupt("relocation block at file offset " + Hex(at) + " is cut off");
  if (block.SizeOfBlock < sizeof(block) || block.SizeOfBlock > remaining || (block.SizeOfBlock - sizeof(block)) % kRelocationEntryBytes != 0) {
    return Corrupt("relocation block at file offset " + Hex(at) + " has size " + Hex(block.SizeOfBlock) + " that does not fit the directory");
  }
  const size_t entries = (block.SizeOfBlock - sizeof(block)) / kRelocationEntryBytes;
  for (size_t i = 0; i < entries; ++i) {
    uint16_t entry = 0;
    Read(at + sizeof(block) + i * kRelocationEntryBytes, &entry);
    const uint16_t type = entry >> kRelocationTypeShift;
    const uint64_t target = uint64_t{block.VirtualAddress} + (entry & kRelocationOffsetMask);
    if (type == IMAGE_REL_BASED_ABSOLUTE) continue;
    if (type != IMAGE_REL_BASED_DIR64) {
      return Unsupported("relocation type " + std::to_string(type) + " at " + Hex(target) + " is not supported (only DIR64)");
    }
    if (target + sizeof(uint64_t) > optional_.SizeOfImage) {
      return Corrupt("relocation at " + Hex(target) + " points outside the image of " + Hex(optional_.SizeOfImage) + " bytes");
    }
    layout_.dir64_fixups.push_back(static_cast<uint32_t>(target));
  }
  *block_size = block.SizeOfBlock;
  return true;
}

}  // namespace

PeParseResult ParsePeImage(const uint8_t* data, size_t size) {
  if (data == nullptr) return PeParseResult{std::nullopt, {EFI_LOAD_ERROR, "no image data"}};
  return Parser(data, size).Run();
}

}  // namespace host
