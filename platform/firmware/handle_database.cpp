#include "platform/firmware/handle_database.h"

#include <algorithm>
#include <cstring>

namespace host {

HandleRecord* HandleDatabase::Find(EFI_HANDLE handle) const {
  if (handle == nullptr) return nullptr;
  for (const auto& record : handles_) {
    if (record.get() == handle) return record->alive ? record.get() : nullptr;
  }
  return nullptr;
}

HandleRecord* HandleDatabase::Create() {
  auto record = std::make_unique<HandleRecord>();
  record->serial = ++handle_serial_;
  handles_.push_back(std::move(record));
  return handles_.back().get();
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
  record->alive = true;
  record->protocols.push_back(
      std::make_unique<ProtocolEntry>(ProtocolEntry{guid, interface, ++protocol_serial_, {}}));
  return record->protocols.back().get();
}

void HandleDatabase::RemoveProtocol(HandleRecord* record, const EFI_GUID& guid) {
  std::erase_if(record->protocols, [&guid](const auto& p) { return SameGuid(p->guid, guid); });
  if (record->protocols.empty()) record->alive = false;
}

std::vector<EFI_HANDLE> HandleDatabase::LiveHandles() const {
  std::vector<EFI_HANDLE> out;
  for (const auto& record : handles_) {
    if (record->alive) out.push_back(record.get());
  }
  return out;
}

std::vector<EFI_HANDLE> HandleDatabase::HandlesWith(const EFI_GUID& guid) const {
  std::vector<EFI_HANDLE> out;
  for (const auto& record : handles_) {
    if (record->alive && FindProtocol(record.get(), guid) != nullptr) out.push_back(record.get());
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
