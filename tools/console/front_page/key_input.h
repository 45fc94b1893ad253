// Keys from every console at once: a wait on the WaitForKeyEx events of all the
// terminals' key-position protocols, then the key from the one that has it.
#pragma once

#include <optional>
#include <vector>

#include "include/uefi/key_position_data.h"
#include "include/uefi/system_table.h"
#include "tools/console/console_machine.h"

namespace console {

struct KeyEvent {
  KEY_POSITION_DATA data{};
  const Console* console = nullptr;
  bool Is(UINT16 scan) const { return data.Key.ScanCode == scan; }
  bool IsChar(CHAR16 c) const { return data.Key.ScanCode == 0 && data.Key.UnicodeChar == c; }
};

class KeyInput {
 public:
  KeyInput(EFI_BOOT_SERVICES* bs, const std::vector<Console>& consoles);
  // Waits for the next key on any console.
  KeyEvent Next();
  // A key that is waiting on any console now, without waiting; a page takes every
  // waiting key before it draws, so that a paste is not answered a key at a time.
  std::optional<KeyEvent> Waiting();

 private:
  EFI_BOOT_SERVICES* bs_;
  const std::vector<Console>& consoles_;
  std::vector<EFI_EVENT> events_;
};

}  // namespace console
