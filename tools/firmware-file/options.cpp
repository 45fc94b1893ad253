#include "tools/firmware-file/options.h"

#include <cctype>

namespace firmware_file {

namespace {

// NAME=VALUE, a C identifier and a value of letters and digits: the version section
// holds it as UCS-2 text, so nothing beyond ASCII gets in.
bool IsBuildOption(const std::string& text) {
  const size_t equals = text.find('=');
  if (equals == 0 || equals == std::string::npos || equals + 1 == text.size()) return false;
  auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  if (std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 0; i < text.size(); i++) {
    if (i != equals && !is_word(text[i])) return false;
  }
  return true;
}

}  // namespace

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
    if (arg == "--build-option") {
      if (i + 1 >= args.size() || !IsBuildOption(args[i + 1])) {
        error = "--build-option needs NAME=VALUE";
        return Parsed::kBad;
      }
      options.build_options.push_back(args[++i]);
      continue;
    }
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
