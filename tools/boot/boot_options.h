// The command line of serial-console-boot.
#pragma once

#include <string>
#include <vector>

#include "platform/image_form.h"

namespace boot {

using host::ImageForm;

struct BootOptions {
  ImageForm form = ImageForm::PeImage;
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
