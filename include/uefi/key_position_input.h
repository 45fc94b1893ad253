// The key-position input protocol: the extended text input protocol's shape, with
// keys read as whole KEY_POSITION_DATA records (key, state, EFI_KEY position and
// PS/2 scan code).
#pragma once

#include "include/uefi/base.h"
#include "include/uefi/key_position_data.h"
#include "include/uefi/simple_text_in_ex.h"

// Gives keyboard consumers a table shaped like the extended text input one, but with its own GUID
// and a different record behind the read call. A caller waits on the event and then reads
// keystrokes one at a time, or registers a callback for a chosen key and later removes it with the
// handle it got.
inline constexpr EFI_GUID gKeyPositionInputProtocolGuid = {
    0x0ADFB62D, 0xFF74, 0x484C, {0x89, 0x44, 0xF8, 0x5C, 0x4B, 0xEA, 0x87, 0xA8}};

struct KEY_POSITION_INPUT_PROTOCOL {
  EFI_STATUS(EFIAPI* Reset)(KEY_POSITION_INPUT_PROTOCOL* This, BOOLEAN ExtendedVerification);
  // KeyData needs room for a whole KEY_POSITION_DATA, although RegisterKeyNotify below still takes
  // EFI_KEY_DATA.
  EFI_STATUS(EFIAPI* ReadKeyStrokeEx)(KEY_POSITION_INPUT_PROTOCOL* This,
                                      KEY_POSITION_DATA* KeyData);
  EFI_EVENT WaitForKeyEx;
  EFI_STATUS(EFIAPI* SetState)(KEY_POSITION_INPUT_PROTOCOL* This,
                               EFI_KEY_TOGGLE_STATE* KeyToggleState);
  EFI_STATUS(EFIAPI* RegisterKeyNotify)(KEY_POSITION_INPUT_PROTOCOL* This, EFI_KEY_DATA* KeyData,
                                        EFI_KEY_NOTIFY_FUNCTION KeyNotificationFunction,
                                        EFI_HANDLE* NotifyHandle);
  EFI_STATUS(EFIAPI* UnregisterKeyNotify)(KEY_POSITION_INPUT_PROTOCOL* This,
                                          EFI_HANDLE NotificationHandle);
};
static_assert(offsetof(KEY_POSITION_INPUT_PROTOCOL, WaitForKeyEx) == 0x10);
static_assert(offsetof(KEY_POSITION_INPUT_PROTOCOL, UnregisterKeyNotify) == 0x28);
// Equal size does not make the two tables interchangeable: their read calls fill different
// records.
static_assert(sizeof(KEY_POSITION_INPUT_PROTOCOL) == sizeof(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL));
