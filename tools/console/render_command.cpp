// render: the text goes through OutputString of COM1's terminal in the chosen mode;
// what the UART put on the line goes to standard output as it is.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tools/console/commands.h"
#include "tools/console/scripted_port.h"
#include "tools/console/utf.h"

namespace console {

int RunRender(const Options& options) {
  ScriptedPort port;
  if (!port.Boot(options)) return 1;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = port.Com1().output;
  if (options.mode != 0) {
    const EFI_STATUS status = out->SetMode(out, options.mode);
    if (EFI_ERROR(status)) {
      std::fprintf(stderr, "serial-console: mode %u: SetMode failed with 0x%llX\n", options.mode,
                   static_cast<unsigned long long>(status));
      return 1;
    }
    port.DrainTransmitter();
  }
  port.Line().ClearReceived();
  const std::u16string text = Utf8ToUcs2(options.text);
  const EFI_STATUS status = out->OutputString(out, reinterpret_cast<const CHAR16*>(text.c_str()));
  port.DrainTransmitter();
  const std::vector<uint8_t> bytes = port.Line().ReceivedBytes();
  if (!bytes.empty() && write(STDOUT_FILENO, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    return 1;
  }
  if (EFI_ERROR(status)) {
    std::fprintf(stderr, "serial-console: OutputString returned 0x%llX\n", static_cast<unsigned long long>(status));
  }
  return 0;
}

}  // namespace console
