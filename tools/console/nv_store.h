// The machine's non-volatile variable store kept in a file, as flash keeps it: read
// at power-on, written through on every change of a non-volatile variable. A file
// that is not a saved store is never overwritten: it is kept under a backup name
// and the machine starts with an empty store.
#pragma once

#include <string>

#include "platform/firmware/platform.h"
#include "platform/firmware/variable_store.h"

namespace console {

class NvStoreFile {
 public:
  explicit NvStoreFile(std::string path) : path_(std::move(path)) {}
  ~NvStoreFile();
  NvStoreFile(const NvStoreFile&) = delete;
  NvStoreFile& operator=(const NvStoreFile&) = delete;

  // $XDG_STATE_HOME/serial-console/nvram, or ~/.local/state/serial-console/nvram.
  static std::string DefaultPath();

  struct Opened {
    bool ok = true;          // false: the file could not be read or kept; see message
    host::VariableStore store;
    std::string message;     // what happened, for the user; empty when the file was read
    bool kept_as_backup = false;  // the file was no saved store and was renamed
  };
  // Reads the file. A missing file gives an empty store (created on the first save);
  // a file that is not a saved store is renamed to a backup first.
  Opened Open() const;

  // Writes the store's non-volatile variables: to a temporary file first, which then
  // replaces the file (keeping its mode), so a failed write leaves the old content.
  // On failure, error (when given) says why, in the system's words.
  bool Save(const host::VariableStore& store, std::string* error = nullptr) const;

  // Holds the store for this process: a second serial-console on the same store is
  // refused, as two machines cannot share one flash. False, with the reason in
  // error, when another process holds it. The lock goes with the process.
  bool Lock(std::string& error);

  // Makes every successful SetVariable on the platform write the non-volatile
  // variables to this file too (a deletion changes the store as well). One platform
  // at a time.
  void WriteThrough(host::Platform& platform) const;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int lock_fd_ = -1;
};

}  // namespace console
