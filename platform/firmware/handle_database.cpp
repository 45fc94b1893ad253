#include "platform/firmware/handle_database.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// Handle values: a high, non-canonical address plus the serial in steps of 8, so a
// handle is never null, never a pointer anyone can follow, and readable in a dump.
constexpr uintptr_t kHandleBase = 0xE1F0'0000'0000'0000;
constexpr unsigned kHandleShift = 3;

uint64_t SerialOf(EFI_HANDLE handle) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  if (value <= kHandleBase || ((value - kHandleBase) & ((1u << kHandleShift) - 1)) != 0) return 0;
  return (value - kHandleBase) >> kHandleShift;
}

}  // namespace

EFI_HANDLE HandleDatabase::HandleOf(const HandleRecord* record) {
  return reinterpret_cast<EFI_HANDLE>(kHandleBase + (static_cast<uintptr_t>(record->serial) << kHandleShift));
}

HandleRecord* HandleDatabase::Find(EFI_HANDLE handle) const {
  const auto it = handles_.find(SerialOf(handle));
  return it == handles_.end() ? nullptr : it->second.get();
}

HandleRecord* HandleDatabase::Create() {
  auto record = std::make_unique<HandleRecord>();
  record->serial = ++handle_serial_;
  HandleRecord* created = record.get();
  handles_.emplace(created->serial, std::move(record));
  return created;
}

HandleRecord* HandleDatabase::Restore(EFI_HANDLE handle) {
  const uint64_t serial = SerialOf(handle);
  if (serial == 0 || serial > handle_serial_) return nullptr;
  std::unique_ptr<HandleRecord>& slot = handles_[serial];
  if (!slot) {
    slot = std::make_unique<HandleRecord>();
    slot->serial = serial;
  }
  return slot.get();
}

ProtocolEntry* HandleDatabase::FindProtocol(const HandleRecord* record,
                                            const EFI_GUID& guid) const {
  if (record == nullptr) return nullptr;
  for (const auto& p : record->protocols) {
    if (SameGuid(p->guid, guid)) return p.get();
  }
  return nullptr;
}

ProtocolEntry* HandleDatabase::FindProtocol(EFI_HANDLE handle, const EFI_GUID& guid) const {
  return FindProtocol(Find(handle), guid);
}

ProtocolEntry* HandleDatabase::AddProtocol(HandleRecord* record, const EFI_GUID& guid,
                                           VOID* interface) {
  record->protocols.push_back(
      std::make_unique<ProtocolEntry>(ProtocolEntry{guid, interface, ++protocol_serial_, {}}));
  return record->protocols.back().get();
}

void HandleDatabase::RemoveProtocol(HandleRecord* record, const EFI_GUID& guid) {
  std::erase_if(record->protocols, [&guid](const auto& p) { return SameGuid(p->guid, guid); });
  if (record->protocols.empty()) handles_.erase(record->serial);
}

std::vector<EFI_HANDLE> HandleDatabase::LiveHandles() const {
  std::vector<EFI_HANDLE> out;
  out.reserve(handles_.size());
  for (const auto& [serial, record] : handles_) out.push_back(HandleOf(record.get()));
  return out;
}

std::vector<EFI_HANDLE> HandleDatabase::HandlesWith(const EFI_GUID& guid) const {
  std::vector<EFI_HANDLE> out;
  for (const auto& [serial, record] : handles_) {
    if (FindProtocol(record.get(), guid) != nullptr) out.push_back(HandleOf(record.get()));
  }
  return out;
}

NotifyRegistration* HandleDatabase::Register(const EFI_GUID& guid, EFI_EVENT event) {
  registrations_.push_back(std::make_unique<NotifyRegistration>(NotifyRegistration{guid, event, {}}));
  return registrations_.back().get();
}

NotifyRegistration* HandleDatabase::FindRegistration(const VOID* key) const {
  for (const auto& r : registrations_) {
    if (r.get() == key && r->event != nullptr) return r.get();
  }
  return nullptr;
}

std::vector<EFI_EVENT> HandleDatabase::NoteInstall(EFI_HANDLE handle, const EFI_GUID& guid) {
  std::vector<EFI_EVENT> events;
  for (const auto& r : registrations_) {
    if (r->event == nullptr || !SameGuid(r->guid, guid)) continue;
    r->fresh.push_back(handle);
    events.push_back(r->event);
  }
  return events;
}

// A dropped registration stays allocated, so its stale key never names a newer one.
void HandleDatabase::DropRegistrations(EFI_EVENT event) {
  for (const auto& r : registrations_) {
    if (r->event != event) continue;
    r->event = nullptr;
    r->fresh.clear();
  }
}

}  // namespace host
