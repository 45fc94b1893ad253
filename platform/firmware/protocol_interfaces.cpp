// Installing, reinstalling and uninstalling protocol interfaces.
#include <algorithm>

#include "platform/firmware/device_path_bytes.h"
#include "platform/firmware/platform.h"

namespace host {

namespace {

constexpr UINT32 kHoldingAttributes =
    EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER | EFI_OPEN_PROTOCOL_EXCLUSIVE;

bool IsDevicePath(const EFI_GUID& guid) { return SameGuid(guid, gEfiDevicePathProtocolGuid); }

}  // namespace

void Platform::NotifyInstalled(EFI_HANDLE handle, const EFI_GUID& guid) {
  for (EFI_EVENT event : handles_.NoteInstall(handle, guid)) events_.Signal(event);
}

void Platform::AddAndNotify(HandleRecord* record, const EFI_GUID& guid, VOID* interface) {
  handles_.AddProtocol(record, guid, interface);
  NotifyInstalled(HandleDatabase::HandleOf(record), guid);
}

EFI_STATUS Platform::InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* protocol,
                                              EFI_INTERFACE_TYPE type, VOID* interface) {
  if (handle == nullptr || protocol == nullptr || type != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }
  HandleRecord* record = nullptr;
  if (*handle != nullptr) {
    record = handles_.Find(*handle);
    if (record == nullptr || handles_.FindProtocol(record, *protocol) != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  } else {
    record = handles_.Create();
  }
  *handle = HandleDatabase::HandleOf(record);
  AddAndNotify(record, *protocol, interface);
  return EFI_SUCCESS;
}

// The notifications of the installs run only once all of them are done: the TPL is
// raised to TPL_NOTIFY for the call.
EFI_STATUS Platform::InstallMultipleProtocolInterfaces(EFI_HANDLE* handle,
                                                       const std::vector<ProtocolPair>& pairs) {
  if (handle == nullptr) return EFI_INVALID_PARAMETER;
  const EFI_TPL old_tpl = RaiseTpl(std::max<EFI_TPL>(TPL_NOTIFY, CurrentTpl()));
  const EFI_STATUS status = InstallAll(handle, pairs);
  RestoreTpl(old_tpl);
  return status;
}

EFI_STATUS Platform::InstallAll(EFI_HANDLE* handle, const std::vector<ProtocolPair>& pairs) {
  // A device path that some handle already carries in full names a device that
  // exists already.
  for (const ProtocolPair& pair : pairs) {
    if (!IsDevicePath(*pair.guid) || pair.interface == nullptr) continue;
    auto* path = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(pair.interface);
    EFI_DEVICE_PATH_PROTOCOL* remaining = path;
    EFI_HANDLE existing = nullptr;
    if (LocateDevicePath(&gEfiDevicePathProtocolGuid, &remaining, &existing) != EFI_SUCCESS) continue;
    // The bytes left behind the matched part, counted from the path's own start: the
    // match may end exactly at the end of the path's block.
    const size_t matched =
        static_cast<size_t>(reinterpret_cast<UINT8*>(remaining) - reinterpret_cast<UINT8*>(path));
    if (IsEndOfEntirePath(remaining, PathBytesAvailable(path) - matched)) {
      return EFI_ALREADY_STARTED;
    }
  }

  const EFI_HANDLE original = *handle;
  size_t installed = 0;
  EFI_STATUS status = EFI_SUCCESS;
  for (; installed < pairs.size(); ++installed) {
    status = InstallProtocolInterface(handle, pairs[installed].guid, EFI_NATIVE_INTERFACE,
                                      pairs[installed].interface);
    if (EFI_ERROR(status)) break;
  }
  if (!EFI_ERROR(status)) return EFI_SUCCESS;

  // All or nothing: take back what this call put on the handle.
  if (HandleRecord* record = handles_.Find(*handle)) {
    for (size_t i = installed; i > 0; --i) handles_.RemoveProtocol(record, *pairs[i - 1].guid);
  }
  *handle = original;
  return status;
}

Platform::Release Platform::ReleaseFromDrivers(EFI_HANDLE handle, const EFI_GUID& guid) {
  Release result{false, false};
  std::vector<EFI_HANDLE> asked;
  for (;;) {
    const ProtocolEntry* entry = handles_.FindProtocol(handle, guid);
    if (entry == nullptr) return result;
    auto holder = std::find_if(entry->opens.begin(), entry->opens.end(), [&](const OpenEntry& o) {
      return (o.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) &&
             std::find(asked.begin(), asked.end(), o.agent) == asked.end();
    });
    if (holder == entry->opens.end()) break;
    const EFI_HANDLE agent = holder->agent;
    asked.push_back(agent);
    if (DisconnectController(handle, agent, nullptr) == EFI_SUCCESS) result.disconnected_any = true;
  }
  const ProtocolEntry* entry = handles_.FindProtocol(handle, guid);
  result.still_held = entry != nullptr && std::any_of(entry->opens.begin(), entry->opens.end(),
                                                      [](const OpenEntry& o) {
                                                        return (o.attributes & kHoldingAttributes) != 0;
                                                      });
  return result;
}

EFI_STATUS Platform::UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol,
                                                VOID* interface) {
  if (protocol == nullptr || handles_.Find(handle) == nullptr) return EFI_INVALID_PARAMETER;
  const ProtocolEntry* entry = handles_.FindProtocol(handle, *protocol);
  if (entry == nullptr || entry->interface != interface) return EFI_NOT_FOUND;

  const Release release = ReleaseFromDrivers(handle, *protocol);
  entry = handles_.FindProtocol(handle, *protocol);
  if (entry == nullptr || entry->interface != interface) return EFI_NOT_FOUND;
  if (release.still_held) {
    if (release.disconnected_any) ConnectController(handle, nullptr, nullptr, TRUE);
    return EFI_ACCESS_DENIED;
  }
  // What is left are GET_PROTOCOL and BY_HANDLE_PROTOCOL opens; they go with it.
  handles_.RemoveProtocol(handles_.Find(handle), *protocol);
  return EFI_SUCCESS;
}

EFI_STATUS Platform::UninstallMultipleProtocolInterfaces(EFI_HANDLE handle,
                                                         const std::vector<ProtocolPair>& pairs) {
  HandleRecord* record = handles_.Find(handle);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  size_t removed = 0;
  EFI_STATUS status = EFI_SUCCESS;
  for (; removed < pairs.size(); ++removed) {
    status = UninstallProtocolInterface(handle, pairs[removed].guid, pairs[removed].interface);
    if (EFI_ERROR(status)) break;
  }
  if (removed == pairs.size()) return EFI_SUCCESS;
  // All or nothing: put back what was removed, on the same handle, which comes back
  // when the removals had taken its last protocol.
  record = handles_.Restore(handle);
  for (size_t i = 0; i < removed; ++i) AddAndNotify(record, *pairs[i].guid, pairs[i].interface);
  // An interface its users would not let go of is refused as such; any other
  // failure means a pair that is not installed on the handle.
  return status == EFI_ACCESS_DENIED ? EFI_ACCESS_DENIED : EFI_INVALID_PARAMETER;
}

EFI_STATUS Platform::ReinstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol,
                                                VOID* old_interface, VOID* new_interface) {
  if (protocol == nullptr || handles_.Find(handle) == nullptr) return EFI_INVALID_PARAMETER;
  ProtocolEntry* entry = handles_.FindProtocol(handle, *protocol);
  if (entry == nullptr || entry->interface != old_interface) return EFI_NOT_FOUND;

  const Release release = ReleaseFromDrivers(handle, *protocol);
  entry = handles_.FindProtocol(handle, *protocol);
  if (entry == nullptr || entry->interface != old_interface) return EFI_NOT_FOUND;
  if (release.still_held) {
    if (release.disconnected_any) ConnectController(handle, nullptr, nullptr, TRUE);
    return EFI_ACCESS_DENIED;
  }
  entry->interface = new_interface;
  entry->opens.clear();
  NotifyInstalled(handle, *protocol);
  // The drivers that had to let go of the old interface may take the new one.
  if (release.disconnected_any) ConnectController(handle, nullptr, nullptr, TRUE);
  return EFI_SUCCESS;
}

}  // namespace host
