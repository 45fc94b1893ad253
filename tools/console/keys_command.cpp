// keys: the bytes on standard input go over COM1's line at the line rate, and every
// key the terminal makes of them is read through the key-position protocol and
// printed with the key tester's fields. A lone ESC at the end is given its second.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/firmware/platform_exceptions.h"
#include "tools/console/commands.h"
#include "tools/console/key_report.h"
#include "tools/console/scripted_port.h"

namespace console {

namespace {

// Longer than the decoder's one-second wait for the rest of a sequence.
constexpr UINT64 kQuietTime = 15'000'000;  // 1.5 s in 100 ns units

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

}  // namespace

int RunKeys(const Options& options) {
  std::string pending = ReadAll(STDIN_FILENO);
  ScriptedPort port;
  if (!port.Boot(options)) return 1;
  EFI_BOOT_SERVICES* bs = port.Machine().Platform().BootServices();
  KEY_POSITION_INPUT_PROTOCOL* keys = port.Com1().key_position;
  EFI_EVENT quiet = nullptr;
  bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &quiet);
  port.Line().SendPaced(pending);

  const auto reset = host::CatchSystemReset([&] {
    for (;;) {
      bs->SetTimer(quiet, TimerRelative, kQuietTime);
      EFI_EVENT events[] = {keys->WaitForKeyEx, quiet};
      UINTN index = 0;
      bs->WaitForEvent(2, events, &index);
      if (index == 1) {
        if (port.Line().InFlight() == 0) return;
        continue;
      }
      KEY_POSITION_DATA key{};
      if (EFI_ERROR(keys->ReadKeyStrokeEx(keys, &key))) continue;
      std::printf("%s\n", FormatKeyLine(MatchKey(pending, key, port.Decoding())).c_str());
    }
  });
  if (reset) std::printf("reset: ResetSystem type %u\n", static_cast<unsigned>(reset->type));
  std::fflush(stdout);
  return 0;
}

}  // namespace console
