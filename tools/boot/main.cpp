// serial-console-boot: boots the host build of the image on the host platform and
// reports what the image registered with the firmware: its driver bindings, the
// names they give through their component-name protocols, and the serial port
// inventory variables.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/firmware/platform.h"
#include "include/uefi/variable_guids.h"
#include "include/uefi/component_name.h"
#include "include/uefi/driver_binding.h"
#include "include/uefi/system_table.h"

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

namespace {

constexpr CHAR8 kLanguage[] = "en-US";

struct InventoryVariable {
  const char16_t* name;
  EFI_GUID guid;
};


const InventoryVariable kInventory[] = {
    {u"SerialPortsEnabledVar", SERIAL_PORTS_VARIABLE_GUID},
    {u"SioSerialPortsLocationVar", SERIAL_PORTS_VARIABLE_GUID},
    {u"DebuggerSerialPortsEnabledVar", DEBUGGER_SERIAL_PORTS_VARIABLE_GUID},
};

std::string Narrow(const CHAR16* text) {
  std::string out;
  for (; text != nullptr && *text != 0; text++) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

std::string Hex(const std::vector<UINT8>& bytes) {
  std::string out;
  char cell[4];
  for (UINT8 b : bytes) {
    std::snprintf(cell, sizeof(cell), "%s%02X", out.empty() ? "" : " ", b);
    out += cell;
  }
  return out;
}

void ReportDrivers(EFI_BOOT_SERVICES* bs) {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(bs->LocateHandleBuffer(ByProtocol, &gEfiDriverBindingProtocolGuid, nullptr, &count, &handles))) {
    std::printf("no driver bindings\n");
    return;
  }
  for (UINTN i = 0; i < count; i++) {
    VOID* binding = nullptr;
    VOID* names = nullptr;
    bs->HandleProtocol(handles[i], &gEfiDriverBindingProtocolGuid, &binding);
    bs->HandleProtocol(handles[i], &gEfiComponentNameProtocolGuid, &names);
    const CHAR16* name = nullptr;
    if (names != nullptr) {
      auto* component = static_cast<EFI_COMPONENT_NAME_PROTOCOL*>(names);
      component->GetDriverName(component, kLanguage, &name);
    }
    std::printf("driver binding: version 0x%X, name \"%s\"\n",
                static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(binding)->Version, Narrow(name).c_str());
  }
  bs->FreePool(handles);
}

void ReportInventory(EFI_RUNTIME_SERVICES* rt) {
  for (const InventoryVariable& v : kInventory) {
    std::vector<UINT8> data(64);
    UINTN size = data.size();
    UINT32 attributes = 0;
    EFI_STATUS status = rt->GetVariable(v.name, &v.guid, &attributes, &size, data.data());
    if (EFI_ERROR(status)) {
      std::printf("variable %s: not readable\n", Narrow(v.name).c_str());
      continue;
    }
    data.resize(size);
    std::printf("variable %s: attributes 0x%X, %zu byte%s: %s\n", Narrow(v.name).c_str(), attributes,
                data.size(), data.size() == 1 ? "" : "s", Hex(data).c_str());
  }
}

}  // namespace

int main() {
  host::Platform platform;
  EFI_STATUS status = platform.LoadImage(_ModuleEntryPoint);
  std::printf("image entry returned 0x%llX\n", static_cast<unsigned long long>(status));
  EFI_SYSTEM_TABLE* st = platform.SystemTable();
  ReportDrivers(st->BootServices);
  ReportInventory(st->RuntimeServices);
  return EFI_ERROR(status) ? 1 : 0;
}
