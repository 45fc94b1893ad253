// firmware-file: wraps the driver image into the firmware file and the firmware
// volume that platforms put into their flash images.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "image/firmware_file.h"
#include "tools/firmware-file/driver_file.h"
#include "tools/firmware-file/options.h"
#include "tools/firmware-file/sections.h"
#include "tools/firmware-file/volume.h"

namespace {

using firmware_file::Bytes;

constexpr char kVersion[] = "firmware-file 1.0\n";
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Returns false when the file cannot be opened. An empty file counts as read and is turned away
// later by the size test in LooksLikePe.
bool ReadFile(const std::string& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The DOS stub's "MZ" and the "PE\0\0" signature it points to.
bool LooksLikePe(const Bytes& image) {
  // The four bytes here hold the file offset of the PE signature, low byte first.
  constexpr size_t kPeOffsetField = 0x3C;
  // The size test stands first because the bytes up to 0x3F are indexed after it; an image needs
  // at least 64 bytes to get past it.
  if (image.size() < kPeOffsetField + 4 || image[0] != 'M' || image[1] != 'Z') return false;
  // The top byte is widened before its shift, since 0x80 or more shifted by 24 would not fit an
  // int.
  const size_t pe = image[kPeOffsetField] | image[kPeOffsetField + 1] << 8 | image[kPeOffsetField + 2] << 16 |
                    static_cast<size_t>(image[kPeOffsetField + 3]) << 24;
  // The offset comes from the image itself, so it is checked against the size before the signature
  // is read: an offset of 0x80 needs at least 0x84 bytes.
  return pe + 4 <= image.size() && image[pe] == 'P' && image[pe + 1] == 'E' && image[pe + 2] == 0 &&
         image[pe + 3] == 0;
}

// "1.0", followed by the build-time options that differ from the shipped build, so
// that a build with options never looks like the shipped one.
std::u16string VersionText(const std::vector<std::string>& build_options) {
  std::u16string text = SERIAL_CONSOLE_FILE_VERSION;
  for (const std::string& option : build_options) {
    text += u' ';
    text.append(option.begin(), option.end());
  }
  return text;
}

// Sections in the order platform builds put them: the dispatcher finds the
// dependency expression first.
std::vector<Bytes> DriverSections(const Bytes& image, const std::vector<std::string>& build_options) {
  using namespace firmware_file;
  return {
      Section(EFI_SECTION_DXE_DEPEX,
              DependencyExpression(SERIAL_CONSOLE_DEPENDENCIES, std::size(SERIAL_CONSOLE_DEPENDENCIES))),
      Section(EFI_SECTION_PE32, image),
      Section(EFI_SECTION_USER_INTERFACE, Ucs2String(SERIAL_CONSOLE_FILE_NAME)),
      Section(EFI_SECTION_VERSION, VersionPayload(SERIAL_CONSOLE_FILE_BUILD_NUMBER, VersionText(build_options))),
  };
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "firmware-file: %s\n", message.c_str());
  return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  firmware_file::Options options;
  std::string error;
  switch (firmware_file::ParseOptions({argv + 1, argv + argc}, options, error)) {
    case firmware_file::Parsed::kHelp:
      std::fputs(firmware_file::kUsage, stdout);
      return 0;
    case firmware_file::Parsed::kVersion:
      std::fputs(kVersion, stdout);
      return 0;
    case firmware_file::Parsed::kBad:
      std::fprintf(stderr, "firmware-file: %s\n%s", error.c_str(), firmware_file::kUsage);
      return kExitUsage;
    case firmware_file::Parsed::kRun:
      break;
  }

  Bytes image;
  if (!ReadFile(options.image, image)) return Fail("cannot read " + options.image);
  if (!LooksLikePe(image)) return Fail(options.image + " is not a PE image");

  const Bytes file =
      firmware_file::DriverFile(SERIAL_CONSOLE_FILE_GUID, DriverSections(image, options.build_options), firmware_file::kVolumeErasePolarity);
  if (file.empty()) return Fail(options.image + " is too large for a firmware file");
  if (!WriteFile(options.ffs, file)) return Fail("cannot write " + options.ffs);
  if (!WriteFile(options.volume, firmware_file::Volume(file))) return Fail("cannot write " + options.volume);
  return 0;
}
