/*
 * Turns the argument list into boot options in one pass from left to right, stopping at the first
 * argument it cannot use. Errors come back as text in the result and nothing is printed here, so
 * the caller must look at the error before it trusts the options.
 */
#include "tools/boot/boot_options.h"

namespace boot {

const char kUsage[] =
    "usage: serial-console-boot [--image FILE | --host-build]\n"
    "Boots the serial console image on the host platform and reports what it\n"
    "registered with the firmware: its driver bindings and their names, and the\n"
    "serial port inventory variables.\n"
    "\n"
    "  --image FILE   boot this PE32+ image (default: the built SerialConsole.efi)\n"
    "  --host-build   boot the host build of the image linked into this program\n"
    "  --help         show this help\n"
    "  --version      show the version\n";

ParsedOptions ParseOptions(const std::vector<std::string>& args, const std::string& default_image) {
  ParsedOptions parsed;
  BootOptions& o = parsed.options;
  o.image = default_image;
  bool image_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--host-build") {
      o.form = ImageForm::HostBuild;
    } else if (a == "--image" || a.rfind("--image=", 0) == 0) {
      // Two spellings are accepted: "--image FILE" consumes the following argument through the ++i
      // below, while "--image=FILE" keeps what follows the 8 characters of the prefix.
      if (a == "--image") {
        if (i + 1 == args.size()) {
          parsed.error = "--image needs a file";
          return parsed;
        }
        o.image = args[++i];
      } else {
        o.image = a.substr(8);
      }
      if (o.image.empty()) {
        parsed.error = "--image needs a file";
        return parsed;
      }
      image_given = true;
    } else {
      parsed.error = "unknown option: " + a;
      return parsed;
    }
  }
  // Tested after the loop so that the order of the two options does not matter; image_given is
  // needed because o.image already holds the default.
  if (image_given && o.form == ImageForm::HostBuild) parsed.error = "--image and --host-build exclude each other";
  return parsed;
}

}  // namespace boot
