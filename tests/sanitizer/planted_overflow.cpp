// A one-byte overflow of one of the image's program-wide variables, planted on
// purpose: built only for the sanitized tests, instrumented like the image, and run
// once per variable of the table below. The address sanitizer must stop it with a
// report that names the variable; "InBounds" writes the variable's last byte and
// must run through without one.
//
//   planted-overflow SetupCopy     # global-buffer-overflow ... 'SetupCopy'
#include <cstdio>
#include <cstring>

#include "platform/firmware/platform.h"
#include "terminal/output/shadow_screen.h"
#include "terminal/port_settings.h"
#include "terminal/terminal_table.h"

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

namespace {

struct Variable {
  const char* name;
  volatile UINT8* start;
  size_t size;
};

const Variable kVariables[] = {
    {"SetupCopy", SetupCopy, sizeof(SetupCopy)},
    {"ShadowScreen", reinterpret_cast<volatile UINT8*>(&ShadowScreen), sizeof(ShadowScreen)},
    {"PortSlotCount", &PortSlotCount, sizeof(PortSlotCount)},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s VARIABLE|InBounds\n", argv[0]);
    return 2;
  }
  // A freshly loaded image on a fresh platform, as every test starts.
  host::Platform platform;
  if (platform.LoadImage(_ModuleEntryPoint) != EFI_SUCCESS) return 1;

  if (std::strcmp(argv[1], "InBounds") == 0) {
    for (const Variable& v : kVariables) v.start[v.size - 1] = v.start[v.size - 1];
    std::puts("every variable written at its last byte");
    return 0;
  }
  for (const Variable& v : kVariables) {
    if (std::strcmp(argv[1], v.name) != 0) continue;
    v.start[v.size] = 0x5A;  // one byte past the end
    std::printf("the byte past %s was written and nobody noticed\n", v.name);
    return 1;
  }
  std::fprintf(stderr, "%s: no variable %s\n", argv[0], argv[1]);
  return 2;
}
