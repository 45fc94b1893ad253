// A PE32+ image mapped into the host process as the firmware's loader places it in
// memory: at an address of the host's choosing (never the preferred base, so the
// relocations always run), headers and sections copied from the file, what a
// section's virtual size adds zero-filled, the 64-bit addresses relocated, and each
// page protected as its sections ask. Executable pages start out not executable:
// the host enters them only through the image-call boundary (image_calls.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/pe_runtime/pe_image_parser.h"
#include "platform/pe_runtime/image_registry.h"

namespace host {

class PeMapping {
 public:
  // Maps a parsed image; on failure returns nothing, says why in *error and leaves
  // nothing mapped.
  static std::unique_ptr<PeMapping> Map(const PeLayout& layout, const uint8_t* file, size_t size,
                                        const std::string& name, std::string* error);
  ~PeMapping();
  PeMapping(const PeMapping&) = delete;
  PeMapping& operator=(const PeMapping&) = delete;

  uint8_t* Base() const { return base_; }
  size_t Size() const { return size_; }
  void* EntryPoint() const { return base_ + entry_rva_; }
  uint16_t Subsystem() const { return subsystem_; }
  const std::string& Name() const { return name_; }

 private:
  PeMapping(uint8_t* base, size_t size) : base_(base), size_(size) {}
  bool Protect(const PeLayout& layout, std::string* error);

  uint8_t* base_;
  size_t size_;
  uint32_t entry_rva_ = 0;
  uint16_t subsystem_ = 0;
  std::string name_;
  pe_runtime::ImageText* registration_ = nullptr;
};

}  // namespace host
