// serial-console: boots the serial console driver on the host platform and puts its
// console on this terminal, or answers one of the commands for scripts.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/console/commands.h"
#include "tools/console/options.h"

namespace {
// Exit status for a bad option or an unusable path; RunKeys returns 1 when the machine does not
// boot.
constexpr int kUsageError = 2;
}

int main(int argc, char** argv) {
  // The program's own name in argv[0] is left out.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const console::ParseResult parsed = console::ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "serial-console: %s\nTry 'serial-console --help'.\n", parsed.error.c_str());
    return kUsageError;
  }
  const console::Options& o = parsed.options;
  // Checked before the switch, so the paths given have to pass whatever the command is.
  if (const std::string bad = console::CheckPaths(o); !bad.empty()) {
    std::fprintf(stderr, "serial-console: %s\n", bad.c_str());
    return kUsageError;
  }
  switch (o.command) {
    case console::Command::Help:
      std::printf("%s", console::UsageText().c_str());
      return 0;
    case console::Command::Version:
      std::printf("%s\n", console::kVersion);
      return 0;
    case console::Command::Keys:
      return console::RunKeys(o);
    case console::Command::Render:
      return console::RunRender(o);
    case console::Command::Spcr:
      return console::RunSpcr(o);
    case console::Command::Interactive:
      break;
  }
  // Reached only without a subcommand: --dump-spcr by itself turns the run into an SPCR run
  // instead of a session on the terminal.
  if (!o.dump_spcr.empty()) return console::RunSpcr(o);
  return console::RunInteractive(o);
}
