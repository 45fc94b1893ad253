// The UEFI variable store of the host platform. It applies the attribute rules of the
// variable services and can save its non-volatile variables to a file and load them
// back, so that what the image stored outlives a reboot of the console tool. A test
// "reboots" by building a new Platform from a copy of the previous one's store; only
// the non-volatile variables are carried over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "include/uefi/runtime_services.h"

namespace host {

class VariableStore {
 public:
  struct Variable {
    std::u16string name;
    EFI_GUID guid;
    uint32_t attributes;
    std::vector<uint8_t> data;
  };

  // Largest data a single variable may hold, as a real variable store would limit it.
  static constexpr size_t kMaxDataSize = 0x10000;

  // The runtime services, with their parameter and attribute rules.
  EFI_STATUS Get(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* data_size,
                 VOID* data) const;
  EFI_STATUS Set(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN data_size,
                 const VOID* data);
  EFI_STATUS NextName(UINTN* name_size, CHAR16* name, EFI_GUID* guid) const;

  // Direct access for tests and tools, without the rules.
  const Variable* Find(std::u16string_view name, const EFI_GUID& guid) const;
  void Put(std::u16string_view name, const EFI_GUID& guid, uint32_t attributes,
           std::vector<uint8_t> data);
  bool Erase(std::u16string_view name, const EFI_GUID& guid);
  const std::vector<Variable>& All() const { return variables_; }

  // The store as it is after a reboot: the non-volatile variables only.
  VariableStore NonVolatile() const;
  bool SaveNonVolatile(const std::string& path) const;
  // Replaces the content with the non-volatile variables saved in the file. A file
  // that is missing or not a saved store leaves the content unchanged and gives false.
  bool LoadNonVolatile(const std::string& path);

 private:
  Variable* FindMutable(std::u16string_view name, const EFI_GUID& guid);
  std::vector<Variable> variables_;  // in the order they were created
};

}  // namespace host
