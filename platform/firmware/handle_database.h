// The handle database of the host platform: handles, the protocol interfaces on
// them, each interface's list of opens, and the registrations for protocol-install
// notifications. This layer only keeps the records; the boot-service rules that
// change them (install, open, connect, ...) live in the Platform.
//
// A handle that loses its last protocol is freed. Handle values are made from a
// serial number that is never given twice, not from a record's address, so a handle
// that is gone never names a handle made later; records are indexed by it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "include/uefi/boot_services.h"
#include "platform/firmware/same_guid.h"

namespace host {

struct OpenEntry {
  EFI_HANDLE agent;
  EFI_HANDLE controller;
  UINT32 attributes;
  UINT32 count;
};

struct ProtocolEntry {
  EFI_GUID guid;  // its address is handed out by ProtocolsPerHandle, so it must not move
  VOID* interface;
  uint64_t serial;  // installation order across the whole database
  std::vector<OpenEntry> opens;
};

struct HandleRecord {
  uint64_t serial;  // creation order; the handle value is made from it
  std::vector<std::unique_ptr<ProtocolEntry>> protocols;
};

// A RegisterProtocolNotify registration: the event to signal and the interfaces
// installed since, not yet handed out by LocateProtocol or LocateHandle.
struct NotifyRegistration {
  EFI_GUID guid;
  EFI_EVENT event;
  std::deque<EFI_HANDLE> fresh;
};

class HandleDatabase {
 public:
  // A handle that exists now; null for anything else, also for a handle that once
  // existed and lost its last protocol.
  HandleRecord* Find(EFI_HANDLE handle) const;
  HandleRecord* Create();
  // The handle again after it lost its last protocol, with no protocols, for putting
  // back what a failed call took from it; the live record when it still exists.
  HandleRecord* Restore(EFI_HANDLE handle);
  static EFI_HANDLE HandleOf(const HandleRecord* record);

  ProtocolEntry* FindProtocol(const HandleRecord* record, const EFI_GUID& guid) const;
  ProtocolEntry* FindProtocol(EFI_HANDLE handle, const EFI_GUID& guid) const;
  ProtocolEntry* AddProtocol(HandleRecord* record, const EFI_GUID& guid, VOID* interface);
  // Removes an interface with its opens; a handle left without protocols is freed,
  // and the record with it.
  void RemoveProtocol(HandleRecord* record, const EFI_GUID& guid);

  size_t RecordCount() const { return handles_.size(); }
  std::vector<EFI_HANDLE> LiveHandles() const;  // in creation order
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& guid) const;
  // Calls visit(handle, entry) for each handle with the protocol, in creation order,
  // without building a list (ConnectController and LocateDevicePath ask on every
  // call). visit must not add or remove handles or protocols.
  template <class Visit>
  void ForEachWith(const EFI_GUID& guid, Visit&& visit) const {
    for (const auto& [serial, record] : handles_) {
      if (const ProtocolEntry* entry = FindProtocol(record.get(), guid)) visit(HandleOf(record.get()), *entry);
    }
  }

  // The registration's key, as RegisterProtocolNotify hands it out.
  VOID* Register(const EFI_GUID& guid, EFI_EVENT event);
  // The live registration with this key; null once its event was closed.
  NotifyRegistration* FindRegistration(const VOID* key);
  // Records the install for each registration of the protocol; gives the events to
  // signal.
  std::vector<EFI_EVENT> NoteInstall(EFI_HANDLE handle, const EFI_GUID& guid);
  void DropRegistrations(EFI_EVENT event);

 private:
  std::map<uint64_t, std::unique_ptr<HandleRecord>> handles_;  // live handles by serial
  std::map<uint64_t, NotifyRegistration> registrations_;  // live registrations by serial
  uint64_t handle_serial_ = 0;
  uint64_t protocol_serial_ = 0;
  uint64_t registration_serial_ = 0;
};

}  // namespace host
