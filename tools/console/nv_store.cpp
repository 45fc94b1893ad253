/*
 * Keeps a machine's non-volatile variables in a file between runs. Open loads the file or moves an
 * unusable one aside, Save replaces it through a temporary file, and Lock keeps a second process
 * away. WriteThrough puts a wrapper in place of the platform's SetVariable, which calls the
 * original and then Save. The wrapper has no parameter for context and finds its file, platform
 * and original in globals, so the NvStoreFile and the platform must outlive its use.
 */
#include "tools/console/nv_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace console {

namespace {

constexpr char kStoreName[] = "/serial-console/nvram";

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// mkdir -p of the folder the file lives in.
bool MakeParents(const std::string& path) {
  // The search starts at 1 to pass over a leading slash. For "/a/b/nvram" it makes "/a" and
  // "/a/b"; the last part is the file and is not made.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::string FreeBackupName(const std::string& path) {
  std::string name = path + ".corrupt";
  // Tries nvram.corrupt, then nvram.corrupt.1 and so on, because rename would replace an earlier
  // backup of the same name.
  for (int n = 1; Exists(name); ++n) name = path + ".corrupt." + std::to_string(n);
  return name;
}

// The platform whose SetVariable writes through, and where to.
const NvStoreFile* g_file = nullptr;
host::Platform* g_platform = nullptr;
// The function that was in place before the wrapper, which still does the actual work.
decltype(EFI_RUNTIME_SERVICES::SetVariable) g_set_variable = nullptr;

EFI_STATUS EFIAPI SetVariableWritingThrough(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes,
                                            UINTN size, const VOID* data) {
  const EFI_STATUS status = g_set_variable(name, guid, attributes, size, data);
  // A refused call saves nothing, so the file is written only after the original reports success.
  if (!EFI_ERROR(status) && g_file != nullptr && g_platform != nullptr) {
    g_file->Save(g_platform->Variables());
  }
  return status;
}

}  // namespace

std::string NvStoreFile::DefaultPath() {
  // An empty variable counts as unset.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != 0) {
    return std::string(state) + kStoreName;
  }
  const char* home = std::getenv("HOME");
  // Without HOME the path is relative to the current folder.
  return std::string(home != nullptr ? home : ".") + "/.local/state" + kStoreName;
}

NvStoreFile::Opened NvStoreFile::Open() const {
  Opened opened;
  if (!Exists(path_)) {
    opened.message = "no variable store at " + path_ + " yet: starting with an empty one, saved there";
    return opened;
  }
  struct stat st {};
  // Tested before loading, so that a folder or device is reported and not renamed as a damaged
  // store.
  if (stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    opened.ok = false;
    opened.message = "the variable store " + path_ + " is not a regular file";
    return opened;
  }
  // An unreadable file has to stop here: the load below would fail for it too, and a good store
  // would be moved aside.
  if (access(path_.c_str(), R_OK) != 0) {
    opened.ok = false;
    opened.message = "cannot read the variable store " + path_ + ": " + std::strerror(errno);
    return opened;
  }
  if (opened.store.LoadNonVolatile(path_)) return opened;
  const std::string backup = FreeBackupName(path_);
  if (std::rename(path_.c_str(), backup.c_str()) != 0) {
    opened.ok = false;
    opened.message = path_ + " is not a saved variable store, and it could not be kept as " + backup + ": " +
                     std::strerror(errno);
    return opened;
  }
  opened.message = path_ + " is not a saved variable store: kept it as " + backup + ", starting with an empty one";
  opened.kept_as_backup = true;
  return opened;
}

bool NvStoreFile::Save(const host::VariableStore& store, std::string* error) const {
  // Reads errno, so it must be called before anything else can change it.
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what + ": " + std::strerror(errno);
    return false;
  };
  if (!MakeParents(path_)) return fail("cannot make the folder of " + path_);
  // In the same folder as the store, because rename does not work across file systems.
  const std::string temporary = path_ + ".new";
  if (!store.SaveNonVolatile(temporary)) {
    // Removing the partial file can change errno, so the cause of the failed write is put back for
    // the message.
    const int saved = errno;
    std::remove(temporary.c_str());
    errno = saved;
    return fail("cannot write " + temporary);
  }
  struct stat st {};
  // Set before the rename, so the store does not appear under its name with a different mode. The
  // mask keeps the permission bits and drops the file type.
  if (stat(path_.c_str(), &st) == 0) chmod(temporary.c_str(), st.st_mode & 07777);
  if (std::rename(temporary.c_str(), path_.c_str()) != 0) return fail("cannot replace " + path_);
  return true;
}

NvStoreFile::~NvStoreFile() {
  // Closing the descriptor releases the lock.
  if (lock_fd_ >= 0) close(lock_fd_);
}

bool NvStoreFile::Lock(std::string& error) {
  if (!MakeParents(path_)) {
    error = "cannot make the folder of " + path_ + ": " + std::strerror(errno);
    return false;
  }
  // The lock needs a file of its own: Save replaces the store by rename, and a lock on the old
  // file would not cover the new one.
  const std::string lock_path = path_ + ".lock";
  lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) {
    error = "cannot open " + lock_path + ": " + std::strerror(errno);
    return false;
  }
  // LOCK_NB makes this fail at once instead of waiting for the other process to end.
  if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    error = "the variable store " + path_ + " is in use by another serial-console; give this one its own with --nvram";
    return false;
  }
  return true;
}

void NvStoreFile::WriteThrough(host::Platform& platform) const {
  EFI_RUNTIME_SERVICES* rt = platform.RuntimeServices();
  // On a second call the wrapper is already in place; storing it as the original would make it
  // call itself without end.
  if (rt->SetVariable != SetVariableWritingThrough) g_set_variable = rt->SetVariable;
  g_file = this;
  g_platform = &platform;
  rt->SetVariable = SetVariableWritingThrough;
}

}  // namespace console
