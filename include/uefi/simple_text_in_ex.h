// The extended text input protocol: keys with shift and toggle state, and key
// notification.
#pragma once

#include "include/uefi/base.h"
#include "include/uefi/simple_text_in.h"

inline constexpr EFI_GUID gEfiSimpleTextInputExProtocolGuid = {
    0xDD9E7534, 0x7762, 0x4698, {0x8C, 0x14, 0xF5, 0x85, 0x17, 0xA6, 0x25, 0xAA}};

typedef UINT8 EFI_KEY_TOGGLE_STATE;

// Shift state: valid only with EFI_SHIFT_STATE_VALID set.
inline constexpr UINT32 EFI_SHIFT_STATE_VALID = 0x80000000;
// Left and right keys have separate bits, so a test for either Shift key needs both: 0x01 | 0x02 =
// 0x03. Left Control alone, in a valid state, reads 0x80000008.
inline constexpr UINT32 EFI_RIGHT_SHIFT_PRESSED = 0x00000001;
inline constexpr UINT32 EFI_LEFT_SHIFT_PRESSED = 0x00000002;
inline constexpr UINT32 EFI_RIGHT_CONTROL_PRESSED = 0x00000004;
inline constexpr UINT32 EFI_LEFT_CONTROL_PRESSED = 0x00000008;
inline constexpr UINT32 EFI_RIGHT_ALT_PRESSED = 0x00000010;
inline constexpr UINT32 EFI_LEFT_ALT_PRESSED = 0x00000020;
inline constexpr UINT32 EFI_RIGHT_LOGO_PRESSED = 0x00000040;
inline constexpr UINT32 EFI_LEFT_LOGO_PRESSED = 0x00000080;
inline constexpr UINT32 EFI_MENU_KEY_PRESSED = 0x00000100;
inline constexpr UINT32 EFI_SYS_REQ_PRESSED = 0x00000200;

// Toggle state: valid only with EFI_TOGGLE_STATE_VALID set.
inline constexpr EFI_KEY_TOGGLE_STATE EFI_TOGGLE_STATE_VALID = 0x80;
// Given to SetState, this bit asks for partial keystrokes too, such as a modifier pressed alone;
// those arrive with both ScanCode and UnicodeChar zero.
inline constexpr EFI_KEY_TOGGLE_STATE EFI_KEY_STATE_EXPOSED = 0x40;
// The lock bits combine with the valid bit: Num Lock and Caps Lock on give 0x80 | 0x02 | 0x04 =
// 0x86.
inline constexpr EFI_KEY_TOGGLE_STATE EFI_SCROLL_LOCK_ACTIVE = 0x01;
inline constexpr EFI_KEY_TOGGLE_STATE EFI_NUM_LOCK_ACTIVE = 0x02;
inline constexpr EFI_KEY_TOGGLE_STATE EFI_CAPS_LOCK_ACTIVE = 0x04;

// Five bytes of data, padded to eight by the alignment of UINT32. Compare the fields, not the raw
// bytes, since the padding has no defined content.
struct EFI_KEY_STATE {
  UINT32 KeyShiftState;
  EFI_KEY_TOGGLE_STATE KeyToggleState;
};
static_assert(sizeof(EFI_KEY_STATE) == 8);
static_assert(offsetof(EFI_KEY_STATE, KeyToggleState) == 4);

// The plain key comes first, so its 4 bytes put KeyState at offset 4 and the total at 4 + 8 = 12.
struct EFI_KEY_DATA {
  EFI_INPUT_KEY Key;
  EFI_KEY_STATE KeyState;
};
static_assert(sizeof(EFI_KEY_DATA) == 12);
static_assert(offsetof(EFI_KEY_DATA, KeyState) == 4);

// The callback receives no context pointer, so it has to reach its own state by another route.
typedef EFI_STATUS(EFIAPI* EFI_KEY_NOTIFY_FUNCTION)(EFI_KEY_DATA* KeyData);

struct EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL {
  EFI_STATUS(EFIAPI* Reset)(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, BOOLEAN ExtendedVerification);
  EFI_STATUS(EFIAPI* ReadKeyStrokeEx)(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                      EFI_KEY_DATA* KeyData);
  EFI_EVENT WaitForKeyEx;
  EFI_STATUS(EFIAPI* SetState)(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                               EFI_KEY_TOGGLE_STATE* KeyToggleState);
  // KeyData is the keystroke to match, not an output. Keep the value returned through
  // NotifyHandle: UnregisterKeyNotify needs it to end the notification.
  EFI_STATUS(EFIAPI* RegisterKeyNotify)(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                        EFI_KEY_DATA* KeyData,
                                        EFI_KEY_NOTIFY_FUNCTION KeyNotificationFunction,
                                        EFI_HANDLE* NotifyHandle);
  EFI_STATUS(EFIAPI* UnregisterKeyNotify)(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                          EFI_HANDLE NotificationHandle);
};
// The table holds six 8-byte pointers in a fixed order, 6 * 8 = 0x30; moving a member would make
// callers jump through the wrong slot.
static_assert(offsetof(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL, WaitForKeyEx) == 0x10);
static_assert(offsetof(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL, SetState) == 0x18);
static_assert(offsetof(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL, RegisterKeyNotify) == 0x20);
static_assert(offsetof(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL, UnregisterKeyNotify) == 0x28);
static_assert(sizeof(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL) == 0x30);
