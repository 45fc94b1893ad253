// The command line of firmware-file.
#pragma once

#include <string>
#include <vector>

namespace firmware_file {

struct Options {
  std::string image;   // the PE32+ image to wrap
  std::string ffs;     // where the firmware file goes
  std::string volume;  // where the firmware volume goes
  // The build-time options the image was built with that differ from the shipped
  // build, NAME=VALUE each, in the order the version section names them.
  std::vector<std::string> build_options;
};

enum class Parsed { kRun, kHelp, kVersion, kBad };

// Fills `options` from the arguments; on kBad `error` says what was wrong.
Parsed ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

inline constexpr char kUsage[] =
    "Usage: firmware-file --image FILE.efi --ffs OUT.ffs --fv OUT.fv [--build-option NAME=VALUE]...\n"
    "Wraps the SerialConsole driver image into a firmware file (type driver, with\n"
    "its dependency expression, name and version sections) and into a firmware\n"
    "volume that holds just that file.\n"
    "  --image FILE  the PE32+ driver image\n"
    "  --ffs FILE    the firmware file to write\n"
    "  --fv FILE     the firmware volume to write\n"
    "  --build-option NAME=VALUE\n"
    "                an option the image was built with that differs from the\n"
    "                shipped build; the version section names each after \"1.0\"\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

}  // namespace firmware_file
