// The key record every terminal queues: a key with its shift and toggle state, and
// where the key sits on a US keyboard. Other firmware components read it through the
// key-position input protocol, so its layout is fixed.
#pragma once

#include "include/uefi/base.h"
#include "include/uefi/simple_text_in.h"
#include "include/uefi/simple_text_in_ex.h"

// The first 12 bytes are an EFI_KEY_DATA and the first 4 an EFI_INPUT_KEY, so the
// plain and extended readers hand out a prefix of the same record.
struct KEY_POSITION_DATA {
  EFI_INPUT_KEY Key;
  EFI_KEY_STATE KeyState;
  UINT32 EfiKey;  // an EFI_KEY position; 0 when EfiKeyValid is 0
  UINT8 EfiKeyValid;
  UINT8 Ps2ScanCode;  // scan code set 1 make code; 0 when Ps2ScanCodeValid is 0
  UINT8 Ps2ScanCodeValid;
  UINT8 Reserved;
};
static_assert(sizeof(KEY_POSITION_DATA) == 20);
static_assert(offsetof(KEY_POSITION_DATA, Key) == 0);
static_assert(offsetof(KEY_POSITION_DATA, KeyState) == 4);
static_assert(offsetof(KEY_POSITION_DATA, EfiKey) == 12);
static_assert(offsetof(KEY_POSITION_DATA, EfiKeyValid) == 16);
static_assert(offsetof(KEY_POSITION_DATA, Ps2ScanCode) == 17);
static_assert(offsetof(KEY_POSITION_DATA, Ps2ScanCodeValid) == 18);
static_assert(offsetof(KEY_POSITION_DATA, Reserved) == 19);
static_assert(offsetof(KEY_POSITION_DATA, KeyState) == offsetof(EFI_KEY_DATA, KeyState));
static_assert(sizeof(EFI_KEY_DATA) == offsetof(KEY_POSITION_DATA, EfiKey));
