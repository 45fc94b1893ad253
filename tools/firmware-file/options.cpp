/*
 * Turns the command line into an Options value with a table that pairs each option name with the
 * member it fills. One pass over the arguments stores the values, then a pass over the table finds
 * what is still missing.
 */
#include "tools/firmware-file/options.h"

namespace firmware_file {

Parsed ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  struct Valued {
    const char* name;
    std::string Options::*field;
  };
  static const Valued kValued[] = {
      {"--image", &Options::image}, {"--ffs", &Options::ffs}, {"--fv", &Options::volume}};

  for (size_t i = 0; i < args.size(); i++) {
    const std::string& arg = args[i];
    if (arg == "--help") return Parsed::kHelp;
    if (arg == "--version") return Parsed::kVersion;
    const Valued* match = nullptr;
    for (const Valued& v : kValued) {
      if (arg == v.name) match = &v;
    }
    if (match == nullptr) {
      error = "unknown option: " + arg;
      return Parsed::kBad;
    }
    if (i + 1 >= args.size()) {
      error = arg + " needs a file name";
      return Parsed::kBad;
    }
    // Steps over the value as well; a repeated option replaces the earlier value.
    options.*(match->field) = args[++i];
  }
  for (const Valued& v : kValued) {
    if ((options.*(v.field)).empty()) {
      error = std::string("missing ") + v.name;
      return Parsed::kBad;
    }
  }
  return Parsed::kRun;
}

}  // namespace firmware_file
