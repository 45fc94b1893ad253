// What tests and tools may ask about the handle database, outside the boot services.
#include <algorithm>

#include "platform/firmware/platform.h"

namespace host {

// Gives copies in installation order; an unknown handle gives an empty list, not an error.
std::vector<EFI_GUID> Platform::ProtocolsOn(EFI_HANDLE handle) const {
  std::vector<EFI_GUID> out;
  if (const HandleRecord* record = handles_.Find(handle)) {
    for (const auto& p : record->protocols) out.push_back(p->guid);
  }
  return out;
}

// Null can mean either that the protocol is absent or that it was installed with a null interface.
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

// Finds children through the opens recorded on the controller's own protocols; a null agent
// accepts opens by any agent.
std::vector<EFI_HANDLE> Platform::ChildrenOf(EFI_HANDLE controller, EFI_HANDLE agent) const {
  std::vector<EFI_HANDLE> out;
  const HandleRecord* record = handles_.Find(controller);
  if (record == nullptr) return out;
  for (const auto& p : record->protocols) {
    for (const OpenEntry& o : p->opens) {
      if ((o.attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) == 0) continue;
      if (agent != nullptr && o.agent != agent) continue;
      // Removing a child handle does not clear opens that name it on other handles, so a stale one
      // is skipped here.
      if (handles_.Find(o.controller) == nullptr) continue;
      // A child that opened two of the controller's protocols is listed once, where first met.
      if (std::find(out.begin(), out.end(), o.controller) == out.end()) out.push_back(o.controller);
    }
  }
  return out;
}

}  // namespace host
