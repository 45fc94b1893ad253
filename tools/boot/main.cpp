// serial-console-boot: boots the image on the host platform (the PE32+ file by
// default, loaded by the host's image loader; or the host build linked into this
// program) and reports which file it booted and what the image registered with the
// firmware: its driver bindings, the names they give through their component-name
// protocols, and the serial port inventory variables.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/firmware/platform.h"
#include "platform/image_form.h"
#include "platform/inventory_variables.h"
#include "tools/boot/boot_options.h"
#include "include/uefi/component_name.h"
#include "include/uefi/component_name2.h"
#include "include/uefi/driver_binding.h"
#include "include/uefi/system_table.h"

namespace {

constexpr CHAR8 kLanguage[] = "en-US";

// Reduces UCS-2 text to ASCII for printf: each unit from 0x80 up becomes '?', and a null pointer
// gives an empty string, which lets callers pass a name that was never filled in.
std::string Narrow(const CHAR16* text) {
  std::string out;
  for (; text != nullptr && *text != 0; text++) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

std::string Hex(const std::vector<UINT8>& bytes) {
  std::string out;
  // Room for the separating space, two hex digits and the terminating NUL. The bytes 0x01 and 0xAB
  // come out as "01 AB", with no space before the first.
  char cell[4];
  for (UINT8 b : bytes) {
    std::snprintf(cell, sizeof(cell), "%s%02X", out.empty() ? "" : " ", b);
    out += cell;
  }
  return out;
}

// The driver's name through one of its component-name protocols (both have one
// layout); null when the handle does not carry it or it gives none for the tag.
template <class NAMES>
const CHAR16* DriverNameThrough(EFI_BOOT_SERVICES* bs, EFI_HANDLE handle, const EFI_GUID& protocol) {
  VOID* names = nullptr;
  if (EFI_ERROR(bs->HandleProtocol(handle, &protocol, &names)) || names == nullptr) {
    return nullptr;
  }
  auto* component = static_cast<NAMES*>(names);
  const CHAR16* name = nullptr;
  return EFI_ERROR(component->GetDriverName(component, kLanguage, &name)) ? nullptr : name;
}

// The name as listing tools ask for it (the second protocol) and as the first
// protocol gives it: said once when they agree, both when they do not.
std::string NamesOf(EFI_BOOT_SERVICES* bs, EFI_HANDLE handle) {
  const std::string first =
      Narrow(DriverNameThrough<EFI_COMPONENT_NAME_PROTOCOL>(bs, handle, gEfiComponentNameProtocolGuid));
  const std::string second =
      Narrow(DriverNameThrough<EFI_COMPONENT_NAME2_PROTOCOL>(bs, handle, gEfiComponentName2ProtocolGuid));
  if (first == second) return "name \"" + first + "\" (component name and component name 2)";
  return "name \"" + first + "\" (component name), \"" + second + "\" (component name 2)";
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
    bs->HandleProtocol(handles[i], &gEfiDriverBindingProtocolGuid, &binding);
    std::printf("driver binding: version 0x%X, %s\n", static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(binding)->Version,
                NamesOf(bs, handles[i]).c_str());
  }
  bs->FreePool(handles);
}

void ReportInventory(EFI_RUNTIME_SERVICES* rt) {
  for (const host::InventoryVariable& v : host::kInventoryVariables) {
    std::vector<UINT8> data(64);
    UINTN size = data.size();
    UINT32 attributes = 0;
    EFI_STATUS status = rt->GetVariable(v.name, &v.guid, &attributes, &size, data.data());
    if (EFI_ERROR(status)) {
      std::printf("variable %s: not readable\n", v.label);
      continue;
    }
    data.resize(size);
    std::printf("variable %s: attributes 0x%X, %zu byte%s: %s\n", v.label, attributes,
                data.size(), data.size() == 1 ? "" : "s", Hex(data).c_str());
  }
}

constexpr char kVersion[] = "serial-console-boot 1.0\n";

// Loads the image the options name; false (with a message) when it was refused.
bool Boot(host::Platform& platform, const boot::BootOptions& options, EFI_STATUS* status) {
  if (options.form == host::ImageForm::HostBuild) {
    std::printf("booted: host build of the image (linked into this program)\n");
  }
  const host::ImageBoot boot = host::BootImage(platform, options.form, options.image);
  *status = boot.status;
  if (options.form == host::ImageForm::HostBuild) return true;
  if (!boot.refusal.empty()) {
    std::fprintf(stderr, "serial-console-boot: image refused (status 0x%llX): %s\n",
                 static_cast<unsigned long long>(*status), boot.refusal.c_str());
    return false;
  }
  std::printf("booted: %s (PE32+ image, %zu bytes mapped)\n", options.image.c_str(),
              platform.PeImage() != nullptr ? platform.PeImage()->Size() : size_t{0});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const boot::ParsedOptions parsed =
      boot::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), SERIAL_CONSOLE_EFI_PATH);
  // An error takes precedence over help and version: "--help --bogus" prints the error with the
  // usage and exits with 2.
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "serial-console-boot: %s\n%s", parsed.error.c_str(), boot::kUsage);
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(boot::kUsage, stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::fputs(kVersion, stdout);
    return 0;
  }
  // Created only after the command line is settled, so help and version answer without setting up
  // a platform.
  host::Platform platform;
  EFI_STATUS status = EFI_SUCCESS;
  if (!Boot(platform, parsed.options, &status)) return 1;
  std::printf("image entry returned 0x%llX\n", static_cast<unsigned long long>(status));
  EFI_SYSTEM_TABLE* st = platform.SystemTable();
  // Both reports run even when the entry returned an error, showing whatever was registered by
  // then; the exit status still becomes 1.
  ReportDrivers(st->BootServices);
  ReportInventory(st->RuntimeServices);
  return EFI_ERROR(status) ? 1 : 0;
}
