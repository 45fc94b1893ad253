// ConnectController and DisconnectController: offering a controller to the driver
// bindings, and asking the drivers that manage it to stop.
#include <algorithm>

#include "platform/firmware/device_path_bytes.h"
#include "platform/pe_runtime/image_calls.h"
#include "platform/firmware/platform.h"

namespace host {

namespace {

// Room made at once for the bindings a connect offers a controller to: more than a
// machine of the tests installs, so the list is allocated once per connect.
constexpr size_t kBindingsReserved = 8;

struct Candidate {
  EFI_DRIVER_BINDING_PROTOCOL* binding;
  uint64_t installed;
};

void AddUnique(std::vector<EFI_DRIVER_BINDING_PROTOCOL*>& list, EFI_DRIVER_BINDING_PROTOCOL* b) {
  if (b != nullptr && std::find(list.begin(), list.end(), b) == list.end()) list.push_back(b);
}

}  // namespace

// The bindings named by the caller come first, in the caller's order (a named handle
// stands for the binding on it and for every binding of that image); then every
// installed binding, highest Version first and, within a Version, in installation
// order.
std::vector<EFI_DRIVER_BINDING_PROTOCOL*> Platform::DriversInConnectOrder(
    EFI_HANDLE* driver_images) const {
  std::vector<Candidate> installed;
  installed.reserve(kBindingsReserved);
  handles_.ForEachWith(gEfiDriverBindingProtocolGuid, [&](EFI_HANDLE, const ProtocolEntry& entry) {
    if (entry.interface != nullptr) {
      installed.push_back({static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(entry.interface), entry.serial});
    }
  });
  // Installation serials are unique, so the order is total and needs no stable sort
  // (whose buffer would be one more allocation per connect).
  std::sort(installed.begin(), installed.end(), [](const Candidate& a, const Candidate& b) {
    if (a.binding->Version != b.binding->Version) return a.binding->Version > b.binding->Version;
    return a.installed < b.installed;
  });

  std::vector<EFI_DRIVER_BINDING_PROTOCOL*> order;
  order.reserve(installed.size() + 1);
  for (EFI_HANDLE* named = driver_images; named != nullptr && *named != nullptr; ++named) {
    AddUnique(order, static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(
                         InterfaceOn(*named, gEfiDriverBindingProtocolGuid)));
    for (const Candidate& c : installed) {
      if (c.binding->ImageHandle == *named) AddUnique(order, c.binding);
    }
  }
  for (const Candidate& c : installed) AddUnique(order, c.binding);
  return order;
}

// Offers the controller to each binding in turn; after every binding that takes it,
// the offer starts again from the top with the bindings not yet tried, until none
// supports the controller any more.
bool Platform::ConnectOne(EFI_HANDLE controller, EFI_HANDLE* driver_images,
                          EFI_DEVICE_PATH_PROTOCOL* remaining_path) {
  std::vector<EFI_DRIVER_BINDING_PROTOCOL*> untried = DriversInConnectOrder(driver_images);
  bool started = false;
  for (bool found = true; found;) {
    found = false;
    for (auto it = untried.begin(); it != untried.end(); ++it) {
      EFI_DRIVER_BINDING_PROTOCOL* binding = *it;
      if (CallImage(binding->Supported, binding, controller, remaining_path) != EFI_SUCCESS) continue;
      untried.erase(it);
      found = true;
      if (CallImage(binding->Start, binding, controller, remaining_path) == EFI_SUCCESS) started = true;
      break;
    }
    if (handles_.Find(controller) == nullptr) break;
  }
  return started;
}

EFI_STATUS Platform::ConnectController(EFI_HANDLE controller, EFI_HANDLE* driver_images,
                                       EFI_DEVICE_PATH_PROTOCOL* remaining_path,
                                       BOOLEAN recursive) {
  if (handles_.Find(controller) == nullptr) return EFI_INVALID_PARAMETER;
  const bool started = ConnectOne(controller, driver_images, remaining_path);
  if (recursive) {
    for (EFI_HANDLE child : ChildrenOf(controller)) {
      if (handles_.Find(child) != nullptr) ConnectController(child, nullptr, nullptr, TRUE);
    }
  }
  if (started) return EFI_SUCCESS;
  // An empty remaining path asks for the controller alone, with no child.
  if (remaining_path != nullptr && IsEndOfEntirePath(remaining_path, PathBytesAvailable(remaining_path))) {
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

// The agents that hold one of the controller's protocols BY_DRIVER, in the order
// their opens are found.
std::vector<EFI_HANDLE> Platform::DriversManaging(EFI_HANDLE controller) const {
  std::vector<EFI_HANDLE> agents;
  const HandleRecord* record = handles_.Find(controller);
  if (record == nullptr) return agents;
  for (const auto& p : record->protocols) {
    for (const OpenEntry& o : p->opens) {
      if ((o.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) &&
          std::find(agents.begin(), agents.end(), o.agent) == agents.end()) {
        agents.push_back(o.agent);
      }
    }
  }
  return agents;
}

// Stops one driver on the controller: first its children (all, or only the one
// asked for), then the driver itself once it has no children left.
EFI_STATUS Platform::StopDriver(EFI_HANDLE controller, EFI_HANDLE agent, EFI_HANDLE child,
                                bool* stopped) {
  *stopped = false;
  auto* binding =
      static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(InterfaceOn(agent, gEfiDriverBindingProtocolGuid));
  if (binding == nullptr) return EFI_DEVICE_ERROR;
  std::vector<EFI_HANDLE> children = ChildrenOf(controller, agent);
  if (child != nullptr && std::find(children.begin(), children.end(), child) == children.end()) {
    return EFI_SUCCESS;
  }
  std::vector<EFI_HANDLE> to_stop = child != nullptr ? std::vector<EFI_HANDLE>{child} : children;
  EFI_STATUS status = EFI_SUCCESS;
  if (!to_stop.empty()) status = CallImage(binding->Stop, binding, controller, to_stop.size(), to_stop.data());
  if (!EFI_ERROR(status) && to_stop.size() == children.size()) {
    status = CallImage(binding->Stop, binding, controller, UINTN{0}, static_cast<EFI_HANDLE*>(nullptr));
  }
  *stopped = !EFI_ERROR(status);
  return status;
}

EFI_STATUS Platform::DisconnectController(EFI_HANDLE controller, EFI_HANDLE driver_image,
                                          EFI_HANDLE child) {
  if (handles_.Find(controller) == nullptr) return EFI_INVALID_PARAMETER;
  if (driver_image != nullptr && handles_.Find(driver_image) == nullptr) return EFI_INVALID_PARAMETER;
  if (child != nullptr && handles_.Find(child) == nullptr) return EFI_INVALID_PARAMETER;

  std::vector<EFI_HANDLE> agents = DriversManaging(controller);
  if (driver_image != nullptr) {
    std::erase_if(agents, [&](EFI_HANDLE agent) {
      if (agent == driver_image) return false;
      const auto* binding = static_cast<const EFI_DRIVER_BINDING_PROTOCOL*>(
          InterfaceOn(agent, gEfiDriverBindingProtocolGuid));
      return binding == nullptr || binding->ImageHandle != driver_image;
    });
  }

  size_t stopped_count = 0;
  bool failed = false;
  for (EFI_HANDLE agent : agents) {
    if (handles_.Find(controller) == nullptr) break;
    bool stopped = false;
    if (EFI_ERROR(StopDriver(controller, agent, child, &stopped))) failed = true;
    if (stopped) ++stopped_count;
  }
  if (stopped_count == 0 && failed) return EFI_DEVICE_ERROR;
  return EFI_SUCCESS;
}

}  // namespace host
