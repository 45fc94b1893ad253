// OpenProtocol, CloseProtocol and OpenProtocolInformation: who may open an
// interface in which mode, and the open list each interface keeps.
#include <algorithm>
#include <cstring>

#include "platform/firmware/platform.h"

namespace host {

namespace {

constexpr UINT32 kByDriverExclusive = EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE;

// The attribute values OpenProtocol takes, and which handles each one needs valid.
struct OpenMode {
  UINT32 attributes;
  bool needs_agent;
  bool needs_controller;
};
// Attributes are compared as whole values, so of the combined flags just BY_DRIVER with EXCLUSIVE
// is accepted. A plain EXCLUSIVE open needs a valid agent but may pass a null controller.
constexpr OpenMode kOpenModes[] = {
    {EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL, false, false},
    {EFI_OPEN_PROTOCOL_GET_PROTOCOL, false, false},
    {EFI_OPEN_PROTOCOL_TEST_PROTOCOL, false, false},
    {EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, true, true},
    {EFI_OPEN_PROTOCOL_BY_DRIVER, true, true},
    {kByDriverExclusive, true, true},
    {EFI_OPEN_PROTOCOL_EXCLUSIVE, true, false},
};

const OpenMode* FindOpenMode(UINT32 attributes) {
  for (const OpenMode& mode : kOpenModes) {
    if (mode.attributes == attributes) return &mode;
  }
  return nullptr;
}

bool IsExclusive(const OpenEntry& o) { return (o.attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0; }
// An exact comparison, unlike IsExclusive: an entry holding both flags counts as exclusive and is
// not asked to disconnect.
bool IsByDriverOnly(const OpenEntry& o) { return o.attributes == EFI_OPEN_PROTOCOL_BY_DRIVER; }

}  // namespace

// The conflicts of a BY_DRIVER or EXCLUSIVE open with the opens already there. An
// exclusive open first asks the drivers that hold the interface BY_DRIVER to stop.
EFI_STATUS Platform::CheckOpenConflicts(EFI_HANDLE handle, const EFI_GUID& guid, EFI_HANDLE agent,
                                        UINT32 attributes) {
  // Not checked for null because OpenProtocol has just found this protocol on the handle.
  const ProtocolEntry* entry = handles_.FindProtocol(handle, guid);
  const auto& opens = entry->opens;
  auto any = [&opens](auto predicate) { return std::any_of(opens.begin(), opens.end(), predicate); };
  // Matches the agent and the exact attributes but ignores the controller, so the same driver
  // counts as a repeat whatever controller it names.
  auto same_agent_with = [agent](UINT32 wanted) {
    return [agent, wanted](const OpenEntry& o) { return o.agent == agent && o.attributes == wanted; };
  };

  if (attributes == EFI_OPEN_PROTOCOL_BY_DRIVER) {
    if (any(IsExclusive)) return EFI_ACCESS_DENIED;
    // Must come before the general BY_DRIVER test, which would match the caller's own entry too.
    // If agent A holds the interface BY_DRIVER, a second open by A gives EFI_ALREADY_STARTED,
    // while one by agent B gives EFI_ACCESS_DENIED.
    if (any(same_agent_with(EFI_OPEN_PROTOCOL_BY_DRIVER))) return EFI_ALREADY_STARTED;
    if (any(IsByDriverOnly)) return EFI_ACCESS_DENIED;
    return EFI_SUCCESS;
  }
  // Tested ahead of IsExclusive for the same reason: the caller's own entry has the EXCLUSIVE bit
  // and would turn the repeat into a denial.
  if (attributes == kByDriverExclusive && any(same_agent_with(kByDriverExclusive))) {
    return EFI_ALREADY_STARTED;
  }
  if (any(IsExclusive)) return EFI_ACCESS_DENIED;

  // The agents are copied out first, each once, because disconnecting a driver can change or
  // remove the open list being walked.
  std::vector<EFI_HANDLE> holders;
  for (const OpenEntry& o : opens) {
    if (IsByDriverOnly(o) && std::find(holders.begin(), holders.end(), o.agent) == holders.end()) {
      holders.push_back(o.agent);
    }
  }
  for (EFI_HANDLE holder : holders) DisconnectController(handle, holder, nullptr);
  // The results of the disconnects are not consulted; the state afterwards decides. The entry is
  // looked up afresh since the old pointer may no longer hold, and a BY_DRIVER open that is still
  // there denies the request.
  entry = handles_.FindProtocol(handle, guid);
  if (entry == nullptr) return EFI_UNSUPPORTED;
  if (std::any_of(entry->opens.begin(), entry->opens.end(), IsByDriverOnly)) {
    return EFI_ACCESS_DENIED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS Platform::OpenProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface,
                                  EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes) {
  if (protocol == nullptr) return EFI_INVALID_PARAMETER;
  if (interface == nullptr && attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    return EFI_INVALID_PARAMETER;
  }
  // Cleared before the remaining checks, so most failures leave the caller with null instead of a
  // stale pointer. A TEST_PROTOCOL open leaves the output alone.
  if (interface != nullptr && attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) *interface = nullptr;
  if (handles_.Find(handle) == nullptr) return EFI_INVALID_PARAMETER;
  const OpenMode* mode = FindOpenMode(attributes);
  if (mode == nullptr) return EFI_INVALID_PARAMETER;
  if (mode->needs_agent && handles_.Find(agent) == nullptr) return EFI_INVALID_PARAMETER;
  if (mode->needs_controller && handles_.Find(controller) == nullptr) return EFI_INVALID_PARAMETER;
  // A controller cannot be recorded as its own child.
  if (attributes == EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER && handle == controller) {
    return EFI_INVALID_PARAMETER;
  }

  if (handles_.FindProtocol(handle, *protocol) == nullptr) return EFI_UNSUPPORTED;
  // A test ends here: it reports that the protocol exists and adds nothing to the open list.
  if (attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL) return EFI_SUCCESS;

  // Holds for the three modes with a BY_DRIVER or EXCLUSIVE bit; the others share the interface
  // freely and skip the conflict check.
  if (attributes & kByDriverExclusive) {
    const EFI_STATUS status = CheckOpenConflicts(handle, *protocol, agent, attributes);
    // The one failure that still delivers the interface, as the caller's agent already has it
    // open.
    if (status == EFI_ALREADY_STARTED && interface != nullptr) {
      *interface = handles_.FindProtocol(handle, *protocol)->interface;
    }
    if (status != EFI_SUCCESS) return status;
  }

  // Disconnecting drivers above may have taken the interface away.
  ProtocolEntry* entry = handles_.FindProtocol(handle, *protocol);
  if (entry == nullptr) return EFI_UNSUPPORTED;
  // Repeats of the same agent, controller and attributes share one entry: two identical
  // GET_PROTOCOL opens leave a single entry with count 2. Driver and exclusive repeats were turned
  // away by the conflict check above.
  auto same = std::find_if(entry->opens.begin(), entry->opens.end(), [&](const OpenEntry& o) {
    return o.agent == agent && o.controller == controller && o.attributes == attributes;
  });
  if (same != entry->opens.end()) {
    ++same->count;
  } else {
    entry->opens.push_back(OpenEntry{agent, controller, attributes, 1});
  }
  *interface = entry->interface;
  return EFI_SUCCESS;
}

EFI_STATUS Platform::CloseProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent,
                                   EFI_HANDLE controller) {
  if (protocol == nullptr || handles_.Find(handle) == nullptr || handles_.Find(agent) == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (controller != nullptr && handles_.Find(controller) == nullptr) return EFI_INVALID_PARAMETER;
  ProtocolEntry* entry = handles_.FindProtocol(handle, *protocol);
  if (entry == nullptr) return EFI_NOT_FOUND;
  // Removes matching entries whatever their attributes or count, so one close undoes several
  // opens: an entry with count 3 goes at once, along with a BY_DRIVER entry for the same agent and
  // controller.
  const size_t closed = std::erase_if(entry->opens, [&](const OpenEntry& o) {
    return o.agent == agent && o.controller == controller;
  });
  return closed != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS Platform::OpenProtocolInformation(EFI_HANDLE handle, const EFI_GUID* protocol,
                                             EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** entries,
                                             UINTN* count) {
  if (protocol == nullptr || entries == nullptr || count == nullptr) return EFI_INVALID_PARAMETER;
  const ProtocolEntry* entry = handles_.FindProtocol(handle, *protocol);
  if (entry == nullptr) return EFI_NOT_FOUND;
  const std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> info = OpensOf(handle, *protocol);
  // Room for at least one entry is requested even when nothing is open, so the allocation size is
  // never zero while the reported count may be.
  const size_t bytes = std::max<size_t>(info.size(), 1) * sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY);
  VOID* memory = nullptr;
  const EFI_STATUS status = pool_.Allocate(EfiBootServicesData, bytes, &memory);
  // Neither output has been written yet, so a failed allocation leaves the caller's variables as
  // they were.
  if (EFI_ERROR(status)) return status;
  if (!info.empty()) std::memcpy(memory, info.data(), info.size() * sizeof(info[0]));
  *entries = static_cast<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY*>(memory);
  *count = info.size();
  return EFI_SUCCESS;
}

}  // namespace host
