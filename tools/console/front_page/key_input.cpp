/*
 * Merges the keys of several terminals into one stream, each event naming its console. events_ and
 * consoles_ run in parallel, so the index WaitForEvent reports also selects the console.
 */
#include "tools/console/front_page/key_input.h"

namespace console {

KeyInput::KeyInput(EFI_BOOT_SERVICES* bs, const std::vector<Console>& consoles) : bs_(bs), consoles_(consoles) {
  for (const Console& c : consoles_) events_.push_back(c.key_position->WaitForKeyEx);
}

KeyEvent KeyInput::Next() {
  for (;;) {
    UINTN index = 0;
    if (EFI_ERROR(bs_->WaitForEvent(events_.size(), events_.data(), &index))) continue;
    KeyEvent event;
    // Points into consoles_, so the event must not outlive that list.
    event.console = &consoles_[index];
    KEY_POSITION_INPUT_PROTOCOL* keys = event.console->key_position;
    // A signalled event does not guarantee a key; when the read fails, the loop waits again.
    if (!EFI_ERROR(keys->ReadKeyStrokeEx(keys, &event.data))) return event;
  }
}

// Polls without blocking; when several terminals have a key, the earliest in the list wins.
std::optional<KeyEvent> KeyInput::Waiting() {
  for (const Console& console : consoles_) {
    KeyEvent event;
    event.console = &console;
    if (!EFI_ERROR(console.key_position->ReadKeyStrokeEx(console.key_position, &event.data))) return event;
  }
  return std::nullopt;
}

}  // namespace console
