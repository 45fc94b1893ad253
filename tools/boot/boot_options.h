// The command line of serial-console-boot.
#pragma once

#include <string>
#include <vector>

namespace boot {

enum class ImageForm { PeFile, HostBuild };

struct BootOptions {
  ImageForm form = ImageForm::PeFile;
  std::string image;  // the PE32+ file to boot
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  BootOptions options;
  std::string error;  // set when the command line is not understood
};

// default_image: the file booted when no --image is given.
ParsedOptions ParseOptions(const std::vector<std::string>& args, const std::string& default_image);

extern const char kUsage[];

}  // namespace boot
