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

  // $XDG_STATE_HOME/serial-console/nvram, or ~/.local/state/serial-console/nvram.
  static std::string DefaultPath();

  struct Opened {
    bool ok = true;          // false: the file could not be read or kept; see message
    host::VariableStore store;
    std::string message;     // what happened, for the user; empty when the file was read
  };
  // Reads the file. A missing file gives an empty store (created on the first save);
  // a file that is not a saved store is renamed to a backup first.
  Opened Open() const;

  // Writes the store's non-volatile variables: to a temporary file first, which then
  // replaces the file, so a failed write leaves the old content.
  bool Save(const host::VariableStore& store) const;

  // Makes every successful SetVariable on the platform write the non-volatile
  // variables to this file too (a deletion changes the store as well). One platform
  // at a time.
  void WriteThrough(host::Platform& platform) const;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace console
