/*
 * Keeps track of which platform instance is current and answers a handful of firmware services and
 * inspection queries on its behalf. Construction makes an instance current and remembers the one
 * before it, so instances nest and are destroyed newest first. The services work on the instance's
 * own clock, counter, variables and fault table, while the queries walk the handle database and
 * return copies of what they find.
 */
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/crc32.h"

namespace host {

namespace {

Platform* g_current = nullptr;

constexpr uint64_t kNsPerMicrosecond = 1000;

}  // namespace

Platform::Platform() {
  previous_ = g_current;
  g_current = this;
  InitTables();
  // Closing an event also drops the protocol registrations tied to it, so the handle database
  // keeps none for a closed event.
  events_.on_close = [this](EFI_EVENT event) { handles_.DropRegistrations(event); };
}

// Delegation finishes the normal setup first; then the non-volatile variables of the earlier boot
// replace the store.
Platform::Platform(const VariableStore& previous_boot) : Platform() {
  variables_ = previous_boot.NonVolatile();
}

Platform::~Platform() {
  if (g_current == this) g_current = previous_;
}

Platform& Platform::Current() {
  if (g_current == nullptr) {
    std::fprintf(stderr, "host platform: a firmware service was called with no Platform alive\n");
    std::abort();
  }
  return *g_current;
}

EFI_STATUS Platform::Stall(UINTN microseconds) {
  // Above 18446744073709551 microseconds the product would wrap to a short stall, so such requests
  // become UINT64_MAX nanoseconds.
  const uint64_t limit = UINT64_MAX / kNsPerMicrosecond;
  events_.AdvanceTime(microseconds > limit ? UINT64_MAX : microseconds * kNsPerMicrosecond);
  return EFI_SUCCESS;
}

EFI_STATUS Platform::GetNextMonotonicCount(UINT64* count) {
  if (count == nullptr) return EFI_INVALID_PARAMETER;
  *count = ++monotonic_count_;
  return EFI_SUCCESS;
}

EFI_STATUS Platform::CalculateCrc32(const VOID* data, UINTN size, UINT32* crc) {
  if (data == nullptr || crc == nullptr || size == 0) return EFI_INVALID_PARAMETER;
  *crc = Crc32(data, size);
  return EFI_SUCCESS;
}

void Platform::FailGetVariable(std::u16string_view name, FaultMode mode) {
  get_variable_faults_[std::u16string(name)] = mode;
}

EFI_STATUS Platform::GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                                 UINTN* data_size, VOID* data) {
  // Faults match by name alone, whatever the GUID, and win even if the variable does not exist. A
  // Once fault is erased as it fires, so the next read reaches the store.
  if (name != nullptr) {
    auto fault = get_variable_faults_.find(std::u16string(name));
    if (fault != get_variable_faults_.end()) {
      if (fault->second == FaultMode::Once) get_variable_faults_.erase(fault);
      return EFI_DEVICE_ERROR;
    }
  }
  return variables_.Get(name, guid, attributes, data_size, data);
}

void Platform::ResetSystem(EFI_RESET_TYPE type, EFI_STATUS status) {
  ++reset_count_;
  last_reset_type_ = type;
  // The throw keeps control from returning to the caller, so the count and type must be recorded
  // before it.
  throw SystemReset{type, status};
}

std::vector<EFI_GUID> Platform::ProtocolsOn(EFI_HANDLE handle) const {
  std::vector<EFI_GUID> out;
  if (const HandleRecord* record = handles_.Find(handle)) {
    for (const auto& p : record->protocols) out.push_back(p->guid);
  }
  return out;
}

VOID* Platform::InterfaceOn(EFI_HANDLE handle, const EFI_GUID& protocol) const {
  const ProtocolEntry* p = handles_.FindProtocol(handle, protocol);
  return p != nullptr ? p->interface : nullptr;
}

std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> Platform::OpensOf(
    EFI_HANDLE handle, const EFI_GUID& protocol) const {
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> out;
  if (const ProtocolEntry* p = handles_.FindProtocol(handle, protocol)) {
    for (const OpenEntry& o : p->opens) out.push_back({o.agent, o.controller, o.attributes, o.count});
  }
  return out;
}

std::vector<EFI_HANDLE> Platform::ChildrenOf(EFI_HANDLE controller, EFI_HANDLE agent) const {
  std::vector<EFI_HANDLE> out;
  const HandleRecord* record = handles_.Find(controller);
  if (record == nullptr) return out;
  for (const auto& p : record->protocols) {
    for (const OpenEntry& o : p->opens) {
      if ((o.attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) == 0) continue;
      if (agent != nullptr && o.agent != agent) continue;
      // An open entry can name a controller no longer in the database; such entries are skipped.
      if (handles_.Find(o.controller) == nullptr) continue;
      // A child that opened several protocols on the controller is listed once, at its first
      // appearance.
      if (std::find(out.begin(), out.end(), o.controller) == out.end()) out.push_back(o.controller);
    }
  }
  return out;
}

}  // namespace host
