// A toy driver of the UEFI driver model for the platform's own tests. A controller
// carries a "toy bus" protocol; a toy driver consumes one protocol BY_DRIVER, and as a
// bus driver makes child handles with a "toy port" protocol, each holding the
// controller's protocol BY_CHILD_CONTROLLER, as the serial driver does for its UART.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/firmware/platform.h"

inline constexpr EFI_GUID kToyBusGuid = {
    0x7A0B5D10, 0x1111, 0x4E2A, {0x9A, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60}};
inline constexpr EFI_GUID kToyPortGuid = {
    0x7A0B5D10, 0x2222, 0x4E2A, {0x9A, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x61}};
inline constexpr EFI_GUID kToyOtherGuid = {
    0x7A0B5D10, 0x3333, 0x4E2A, {0x9A, 0x01, 0x10, 0x20, 0x30, 0x40, 0x50, 0x62}};

struct ToyDriver {
  EFI_DRIVER_BINDING_PROTOCOL binding;  // first member: the binding is the record
  std::string name;
  const EFI_GUID* consumes = &kToyBusGuid;
  size_t children_per_start = 0;
  bool refuse_stop = false;
  std::vector<std::string>* log = nullptr;
  std::array<int, 4> ports{};  // the children's interfaces
  std::vector<EFI_HANDLE> children;
};

namespace toy {

inline ToyDriver& Of(EFI_DRIVER_BINDING_PROTOCOL* This) { return *reinterpret_cast<ToyDriver*>(This); }
inline EFI_BOOT_SERVICES* Bs() { return host::Platform::Current().BootServices(); }
inline void Log(ToyDriver& d, const std::string& what) {
  if (d.log != nullptr) d.log->push_back(d.name + ":" + what);
}

inline EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                                   EFI_DEVICE_PATH_PROTOCOL*) {
  ToyDriver& d = Of(This);
  VOID* iface = nullptr;
  if (Bs()->OpenProtocol(Controller, d.consumes, &iface, This->DriverBindingHandle, Controller,
                         EFI_OPEN_PROTOCOL_BY_DRIVER) != EFI_SUCCESS) {
    return EFI_UNSUPPORTED;
  }
  Bs()->CloseProtocol(Controller, d.consumes, This->DriverBindingHandle, Controller);
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                               EFI_DEVICE_PATH_PROTOCOL*) {
  ToyDriver& d = Of(This);
  VOID* iface = nullptr;
  EFI_STATUS status = Bs()->OpenProtocol(Controller, d.consumes, &iface, This->DriverBindingHandle,
                                         Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (status != EFI_SUCCESS) return status;
  for (size_t i = 0; i < d.children_per_start; ++i) {
    EFI_HANDLE child = nullptr;
    Bs()->InstallMultipleProtocolInterfaces(&child, &kToyPortGuid, &d.ports[i], nullptr);
    Bs()->OpenProtocol(Controller, d.consumes, &iface, This->DriverBindingHandle, child,
                       EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    d.children.push_back(child);
  }
  Log(d, "Start");
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE Controller,
                              UINTN NumberOfChildren, EFI_HANDLE* Children) {
  ToyDriver& d = Of(This);
  Log(d, "Stop(" + std::to_string(NumberOfChildren) + ")");
  if (d.refuse_stop) return EFI_DEVICE_ERROR;
  if (NumberOfChildren == 0) {
    return Bs()->CloseProtocol(Controller, d.consumes, This->DriverBindingHandle, Controller);
  }
  for (UINTN i = 0; i < NumberOfChildren; ++i) {
    VOID* port = host::Platform::Current().InterfaceOn(Children[i], kToyPortGuid);
    Bs()->CloseProtocol(Controller, d.consumes, This->DriverBindingHandle, Children[i]);
    Bs()->UninstallMultipleProtocolInterfaces(Children[i], &kToyPortGuid, port, nullptr);
    std::erase(d.children, Children[i]);
  }
  return EFI_SUCCESS;
}

// Sets the driver up and installs its binding on a new handle.
inline void Install(ToyDriver& d, UINT32 version) {
  d.binding = EFI_DRIVER_BINDING_PROTOCOL{Supported, Start, Stop, version, nullptr, nullptr};
  Bs()->InstallMultipleProtocolInterfaces(&d.binding.DriverBindingHandle,
                                          &gEfiDriverBindingProtocolGuid, &d.binding, nullptr);
  d.binding.ImageHandle = d.binding.DriverBindingHandle;
}

// A controller handle carrying the toy bus protocol.
inline EFI_HANDLE NewController(VOID* bus_interface) {
  EFI_HANDLE handle = nullptr;
  Bs()->InstallMultipleProtocolInterfaces(&handle, &kToyBusGuid, bus_interface, nullptr);
  return handle;
}

}  // namespace toy
