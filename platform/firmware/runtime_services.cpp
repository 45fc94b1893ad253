// The runtime services the image uses: variables, with the read faults a test can
// inject, and the system reset, which ends the scenario.
#include "platform/firmware/platform.h"

namespace host {

namespace {

// Whether a fault asked for by name hits this call; a one-time fault is used up.
bool TakeNamedFault(std::unordered_map<std::u16string, FaultMode>& faults, const CHAR16* name) {
  if (name == nullptr || faults.empty()) return false;
  auto fault = faults.find(std::u16string(name));
  if (fault == faults.end()) return false;
  if (fault->second == FaultMode::Once) faults.erase(fault);
  return true;
}

}  // namespace

// Passes variable reads and writes on to the store in variables_ unless a planned fault answers
// first, and turns a reset into an exception. Faults are chosen by variable name, for reads, or by
// call number, over one count that GetVariable and SetVariable share. A second fault for the same
// name replaces the first.
void Platform::FailGetVariable(std::u16string_view name, FaultMode mode) {
  get_variable_faults_[std::u16string(name)] = mode;
}

void Platform::FailSetVariable(std::u16string_view name, FaultMode mode) {
  set_variable_faults_[std::u16string(name)] = mode;
}

EFI_STATUS Platform::GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                                 UINTN* data_size, VOID* data) {
  if (failing_variable_calls_.erase(++variable_calls_) != 0) return EFI_DEVICE_ERROR;
  if (TakeNamedFault(get_variable_faults_, name)) return EFI_DEVICE_ERROR;
  return variables_.Get(name, guid, attributes, data_size, data);
}

EFI_STATUS Platform::SetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes,
                                 UINTN data_size, const VOID* data) {
  if (failing_variable_calls_.erase(++variable_calls_) != 0) return EFI_DEVICE_ERROR;
  if (TakeNamedFault(set_variable_faults_, name)) return EFI_DEVICE_ERROR;
  return variables_.Set(name, guid, attributes, data_size, data);
}

void Platform::ResetSystem(EFI_RESET_TYPE type, EFI_STATUS status) {
  // Recorded before the throw, since nothing after it runs.
  ++reset_count_;
  last_reset_type_ = type;
  throw SystemReset{type, status};
}

}  // namespace host
