#include "platform/firmware/image_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/pe_runtime/pe_image_parser.h"

namespace host {

ImageFile ReadImageFile(const std::string& path) {
  ImageFile file;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    file.refusal = "cannot read " + path + ": " + std::strerror(errno);
    file.status = EFI_NOT_FOUND;
    return file;
  }
  if (!S_ISREG(st.st_mode)) {
    file.refusal = path + (S_ISDIR(st.st_mode) ? " is a directory" : " is not a regular file");
    file.status = EFI_LOAD_ERROR;
    return file;
  }
  if (static_cast<uint64_t>(st.st_size) > kMaxPeImageSize) {
    file.refusal = path + ": " + std::to_string(st.st_size) + " bytes, more than the " +
                   std::to_string(kMaxPeImageSize >> 20) + " MiB an image may have";
    file.status = EFI_LOAD_ERROR;
    return file;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    file.refusal = "cannot read " + path;
    file.status = EFI_NOT_FOUND;
    return file;
  }
  file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return file;
}

std::string ImageFileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace host
