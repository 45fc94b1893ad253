/*
 * Keeps handles, their protocols and the notification registrations in maps keyed by serial
 * number, and converts between a serial and the opaque value callers hold. A lookup turns the
 * value back into its serial and searches the map, so a value whose record is gone is just not
 * found. Raw pointers given out here stay valid while other records are added, and dangle once
 * their own record, entry or registration is removed.
 */
#include "platform/firmware/handle_database.h"

#include <algorithm>
#include <cstring>

#include "platform/firmware/serial_tokens.h"

namespace host {

namespace {

// Room made at once for the protocols of a handle, so that a handle a driver builds
// (a terminal's has several protocols) does not grow its list one step at a time.
constexpr size_t kProtocolsReserved = 8;

}  // namespace

EFI_HANDLE HandleDatabase::HandleOf(const HandleRecord* record) { return HandleTokens::TokenOf(record->serial); }

HandleRecord* HandleDatabase::Find(EFI_HANDLE handle) const {
  const auto it = handles_.find(HandleTokens::SerialOf(handle));
  return it == handles_.end() ? nullptr : it->second.get();
}

// The new record has no protocols and counts as live at once; it is freed only through
// RemoveProtocol, so the caller is expected to add one.
HandleRecord* HandleDatabase::Create() {
  auto record = std::make_unique<HandleRecord>();
  record->serial = ++handle_serial_;
  record->protocols.reserve(kProtocolsReserved);
  HandleRecord* created = record.get();
  handles_.emplace(created->serial, std::move(record));
  return created;
}

HandleRecord* HandleDatabase::Restore(EFI_HANDLE handle) {
  const uint64_t serial = HandleTokens::SerialOf(handle);
  // Accepts only serials Create has given out: with handle_serial_ at 5, 3 passes but 0 and 6 do
  // not. A record placed at 6 would make the next Create's emplace fail and leave it returning a
  // freed record.
  if (serial == 0 || serial > handle_serial_) return nullptr;
  std::unique_ptr<HandleRecord>& slot = handles_[serial];
  // Indexing the map inserted a null slot if the serial was absent; it must be filled, since the
  // loops over handles_ dereference every record.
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

// Does not look for an existing entry with the same GUID: FindProtocol would see only the first of
// two, while RemoveProtocol would drop both.
ProtocolEntry* HandleDatabase::AddProtocol(HandleRecord* record, const EFI_GUID& guid,
                                           VOID* interface) {
  record->protocols.push_back(
      std::make_unique<ProtocolEntry>(ProtocolEntry{guid, interface, ++protocol_serial_, {}}));
  return record->protocols.back().get();
}

void HandleDatabase::RemoveProtocol(HandleRecord* record, const EFI_GUID& guid) {
  std::erase_if(record->protocols, [&guid](const auto& p) { return SameGuid(p->guid, guid); });
  // Runs even when nothing matched, so a record that was already empty is freed too.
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
  ForEachWith(guid, [&out](EFI_HANDLE handle, const ProtocolEntry&) { out.push_back(handle); });
  return out;
}

VOID* HandleDatabase::Register(const EFI_GUID& guid, EFI_EVENT event) {
  const uint64_t serial = ++registration_serial_;
  registrations_.emplace(serial, NotifyRegistration{guid, event, {}});
  return RegistrationTokens::TokenOf(serial);
}

NotifyRegistration* HandleDatabase::FindRegistration(const VOID* key) {
  const auto it = registrations_.find(RegistrationTokens::SerialOf(key));
  return it == registrations_.end() ? nullptr : &it->second;
}

// An event registered twice for the protocol appears twice in the result, once per registration,
// and each registration queues the handle separately.
std::vector<EFI_EVENT> HandleDatabase::NoteInstall(EFI_HANDLE handle, const EFI_GUID& guid) {
  std::vector<EFI_EVENT> events;
  for (auto& [serial, r] : registrations_) {
    if (!SameGuid(r.guid, guid)) continue;
    r.fresh.push_back(handle);
    events.push_back(r.event);
  }
  return events;
}

// A dropped registration is freed; its key, never handed out again, names nothing.
void HandleDatabase::DropRegistrations(EFI_EVENT event) {
  std::erase_if(registrations_, [event](const auto& entry) { return entry.second.event == event; });
}

}  // namespace host
