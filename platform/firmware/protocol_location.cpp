// Finding protocols and handles: HandleProtocol, LocateProtocol, LocateHandle and
// LocateHandleBuffer, LocateDevicePath, ProtocolsPerHandle, and the registrations
// of RegisterProtocolNotify that they hand out new interfaces from.
#include <cstring>

#include "platform/firmware/device_path_bytes.h"
#include "platform/firmware/platform.h"

namespace host {

// Answers the queries that lead from a protocol to its handles and interfaces, and from a handle
// back to its protocols, all read from the database in handles_. LocateHandle and
// LocateHandleBuffer share CollectLocated, which, like LocateProtocol, takes a registration's
// handles through NextFresh. The queue of fresh handles is shared state: a handle consumed by one
// call is gone for the next, whichever service makes it. Lists that the caller receives as new
// buffers come from pool_, and the same pool tells LocateDevicePath how many bytes a path may
// span.
EFI_STATUS Platform::HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol,
                                    VOID** interface) {
  return OpenProtocol(handle, protocol, interface, nullptr, nullptr,
                      EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
}

EFI_STATUS Platform::RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT event,
                                            VOID** registration) {
  // Refused before Register runs, so a rejected call leaves no registration behind.
  if (protocol == nullptr || registration == nullptr || !events_.IsLive(event)) {
    return EFI_INVALID_PARAMETER;
  }
  *registration = handles_.Register(*protocol, event);
  return EFI_SUCCESS;
}

namespace {

// The next handle installed for a registration whose protocol is still on it.
EFI_HANDLE NextFresh(const HandleDatabase& handles, NotifyRegistration& r, bool consume) {
  // Handles that have lost the protocol since they were queued are dropped even when the caller
  // only peeks. With A and B queued and A's protocol gone, A is popped and B returned; B stays at
  // the front unless consume is set.
  while (!r.fresh.empty()) {
    EFI_HANDLE handle = r.fresh.front();
    if (handles.FindProtocol(handle, r.guid) != nullptr) {
      if (consume) r.fresh.pop_front();
      return handle;
    }
    r.fresh.pop_front();
  }
  return nullptr;
}

}  // namespace

EFI_STATUS Platform::LocateProtocol(const EFI_GUID* protocol, VOID* registration,
                                    VOID** interface) {
  if (interface == nullptr) return EFI_INVALID_PARAMETER;
  *interface = nullptr;
  // Tested after the output is cleared, so this failure and the later ones leave the caller a null
  // interface.
  if (protocol == nullptr) return EFI_INVALID_PARAMETER;
  EFI_HANDLE found = nullptr;
  if (registration != nullptr) {
    // A registration only ever hands out interfaces of the protocol it was made for.
    NotifyRegistration* r = handles_.FindRegistration(registration);
    // The GUID has to match before NextFresh runs, or a call for the wrong protocol would use up a
    // handle.
    if (r == nullptr || !SameGuid(r->guid, *protocol)) return EFI_NOT_FOUND;
    found = NextFresh(handles_, *r, true);
  } else {
    const std::vector<EFI_HANDLE> with = handles_.HandlesWith(*protocol);
    if (!with.empty()) found = with.front();
  }
  // A handle that passes this test came from a lookup of the same protocol with no change to the
  // database since, which is why the next line follows FindProtocol's result without a null test.
  if (found == nullptr) return EFI_NOT_FOUND;
  *interface = handles_.FindProtocol(found, *protocol)->interface;
  return EFI_SUCCESS;
}

// An empty list with a success status means nothing was found, which the callers turn into
// EFI_NOT_FOUND; an error status means a bad argument. Only a ByRegisterNotify search looks at
// consume.
std::vector<EFI_HANDLE> Platform::CollectLocated(EFI_LOCATE_SEARCH_TYPE search,
                                                 const EFI_GUID* protocol, VOID* search_key,
                                                 bool consume, EFI_STATUS* status) {
  *status = EFI_SUCCESS;
  switch (search) {
    case AllHandles:
      return handles_.LiveHandles();
    case ByProtocol:
      // Leaving the switch by break leads to EFI_INVALID_PARAMETER below, as does a search type
      // without a case.
      if (protocol == nullptr) break;
      return handles_.HandlesWith(*protocol);
    case ByRegisterNotify: {
      NotifyRegistration* r = handles_.FindRegistration(search_key);
      if (r == nullptr) break;
      // One new handle per call, as for LocateProtocol with a registration.
      if (EFI_HANDLE next = NextFresh(handles_, *r, consume)) return {next};
      return {};
    }
  }
  *status = EFI_INVALID_PARAMETER;
  return {};
}

EFI_STATUS Platform::LocateHandle(EFI_LOCATE_SEARCH_TYPE search, const EFI_GUID* protocol,
                                  VOID* search_key, UINTN* buffer_size, EFI_HANDLE* buffer) {
  if (buffer_size == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status;
  // A registration's next handle is only taken once the caller's buffer holds it.
  const std::vector<EFI_HANDLE> found = CollectLocated(search, protocol, search_key, false, &status);
  if (EFI_ERROR(status)) return status;
  if (found.empty()) return EFI_NOT_FOUND;
  const UINTN needed = found.size() * sizeof(EFI_HANDLE);
  // Sizes are in bytes: three 8-byte handles need 24, so a caller offering 16 gets 24 written
  // back. This comes before the null test on buffer, so a caller can ask for the size with 0 and
  // no buffer.
  if (*buffer_size < needed) {
    *buffer_size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  // Repeats the search only to pop the handle that the first pass peeked at; nothing changed in
  // between, so it is the one in found.
  if (search == ByRegisterNotify) CollectLocated(search, protocol, search_key, true, &status);
  std::memcpy(buffer, found.data(), needed);
  *buffer_size = needed;
  return EFI_SUCCESS;
}

EFI_STATUS Platform::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE search, const EFI_GUID* protocol,
                                        VOID* search_key, UINTN* count, EFI_HANDLE** buffer) {
  if (count == nullptr || buffer == nullptr) return EFI_INVALID_PARAMETER;
  *count = 0;
  *buffer = nullptr;
  EFI_STATUS status;
  const std::vector<EFI_HANDLE> found = CollectLocated(search, protocol, search_key, true, &status);
  if (EFI_ERROR(status)) return status;
  if (found.empty()) return EFI_NOT_FOUND;
  VOID* memory = nullptr;
  status = pool_.Allocate(EfiBootServicesData, found.size() * sizeof(EFI_HANDLE), &memory);
  // Count and buffer are set only past this point, so a failed allocation leaves them at 0 and
  // null.
  if (EFI_ERROR(status)) return status;
  std::memcpy(memory, found.data(), found.size() * sizeof(EFI_HANDLE));
  *buffer = static_cast<EFI_HANDLE*>(memory);
  *count = found.size();
  return EFI_SUCCESS;
}

size_t Platform::PathBytesAvailable(const void* address) const {
  const std::optional<PoolBlock> block = pool_.Containing(address);
  // An address outside the pool has no known end, so the fixed limit stands in. Inside a 64-byte
  // block, an address 16 bytes in has 48 left.
  if (!block) return kMaxPathBytes;
  return static_cast<size_t>(static_cast<const UINT8*>(block->address) + block->size -
                             static_cast<const UINT8*>(address));
}

// The handle with the protocol whose device path is the longest whole-node prefix of
// the caller's path; the caller's pointer moves past the part that matched.
EFI_STATUS Platform::LocateDevicePath(const EFI_GUID* protocol, EFI_DEVICE_PATH_PROTOCOL** path,
                                      EFI_HANDLE* device) {
  if (protocol == nullptr || path == nullptr || *path == nullptr || device == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const size_t wanted = DevicePathInstanceBytes(*path, PathBytesAvailable(*path));
  EFI_HANDLE best = nullptr;
  size_t best_size = 0;
  handles_.ForEachWith(*protocol, [&](EFI_HANDLE handle, const ProtocolEntry&) {
    const ProtocolEntry* dp = handles_.FindProtocol(handle, gEfiDevicePathProtocolGuid);
    if (dp == nullptr || dp->interface == nullptr) return;
    const size_t size = DevicePathInstanceBytes(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(dp->interface),
                                                PathBytesAvailable(dp->interface));
    // The size test comes first so that memcmp stays within the bytes measured for the caller's
    // path.
    if (size > wanted || std::memcmp(dp->interface, *path, size) != 0) return;
    // If matches of 10 and 22 bytes turn up, the 22-byte one wins and the path advances by 22.
    // Equal lengths keep the handle visited first.
    if (best == nullptr || size > best_size) {
      best = handle;
      best_size = size;
    }
  });
  if (best == nullptr) return EFI_NOT_FOUND;
  *device = best;
  *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<UINT8*>(*path) + best_size);
  return EFI_SUCCESS;
}

EFI_STATUS Platform::ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** buffer, UINTN* count) {
  if (buffer == nullptr || count == nullptr) return EFI_INVALID_PARAMETER;
  HandleRecord* record = handles_.Find(handle);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  VOID* memory = nullptr;
  const EFI_STATUS status =
      pool_.Allocate(EfiBootServicesData, record->protocols.size() * sizeof(EFI_GUID*), &memory);
  if (EFI_ERROR(status)) return status;
  auto** guids = static_cast<EFI_GUID**>(memory);
  // The array belongs to the caller, but its entries point at the GUIDs inside the database's own
  // records, so they hold only while those protocols stay installed.
  for (size_t i = 0; i < record->protocols.size(); ++i) guids[i] = &record->protocols[i]->guid;
  *buffer = guids;
  *count = record->protocols.size();
  return EFI_SUCCESS;
}

}  // namespace host
