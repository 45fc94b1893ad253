// The terminal driver's record of one started port: the protocol instances installed
// on the terminal's child handle and all state of that terminal. It begins with the
// simple text input protocol, so that interface's pointer is the record's address.
#pragma once

#include "core/record_from.h"
#include "include/uefi/base.h"
#include "include/uefi/device_path.h"
#include "include/uefi/key_position_data.h"
#include "include/uefi/key_position_input.h"
#include "include/uefi/serial_io.h"
#include "include/uefi/simple_text_in.h"
#include "include/uefi/simple_text_in_ex.h"
#include "include/uefi/simple_text_out.h"

// One escape-table entry; the tables belong to the escape-sequence decoder.
struct ESCAPE_ENTRY;

inline constexpr UINTN TERMINAL_RAW_RING_SIZE = 256;
inline constexpr UINTN TERMINAL_CHAR_RING_SIZE = 256;
inline constexpr UINTN TERMINAL_KEY_QUEUE_SIZE = 33;  // holds 32 keys
inline constexpr UINTN TERMINAL_ESCAPE_PENDING_SIZE = 8;

struct TERMINAL_DEVICE {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL SimpleInput;
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL SimpleInputEx;
  KEY_POSITION_INPUT_PROTOCOL KeyPositionInput;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL SimpleTextOutput;
  EFI_SIMPLE_TEXT_OUTPUT_MODE SimpleTextOutputMode;

  EFI_EVENT EscapeTimer;                 // one-shot escape time-out, only tested
  EFI_EVENT EscapePumpTimer;             // periodic while a sequence is pending
  TERMINAL_DEVICE* EscapePumpContext;    // notification context cell of EscapePumpTimer
  EFI_EVENT KeyNotifyTimer;              // periodic while key notifications are registered
  TERMINAL_DEVICE* KeyNotifyContext;     // notification context cell of KeyNotifyTimer

  UINT32 TerminalType;  // 0 VT100, 1 VT100+, 2 VT-UTF8, 3 PC-ANSI
  EFI_SERIAL_IO_PROTOCOL* SerialIo;
  EFI_DEVICE_PATH_PROTOCOL* DevicePath;  // the child's path, owned by the record
  const ESCAPE_ENTRY* EscapeRoot;

  // Bytes as read from the port, then characters after decoding.
  UINT16 RawHead;
  UINT16 RawTail;
  UINT8 RawRing[TERMINAL_RAW_RING_SIZE];
  UINT16 CharHead;
  UINT16 CharTail;
  CHAR16 CharRing[TERMINAL_CHAR_RING_SIZE];

  // Decoded keys; the queue and its two indices are cleared as one block.
  KEY_POSITION_DATA KeyQueue[TERMINAL_KEY_QUEUE_SIZE];
  UINT8 KeyQueueHead;
  UINT8 KeyQueueTail;
  EFI_KEY_TOGGLE_STATE ToggleState;

  // The escape sequence being matched.
  const ESCAPE_ENTRY* EscapeNode;  // null while no sequence is pending
  CHAR16 EscapePending[TERMINAL_ESCAPE_PENDING_SIZE];
  UINT64 EscapePendingCount;

  UINT8 PlainTextOutput;
  UINT8 KeySet;
};
// Pinned: what is read of the record by code that does not own it. The host's tests
// and fuzz harness take the simple text input interface's address for the record's
// (TerminalChild::Record); the key queue and its two indices are cleared as one block
// (TERMINAL_KEY_QUEUE_BLOCK_SIZE below).
static_assert(offsetof(TERMINAL_DEVICE, SimpleInput) == 0);
static_assert(offsetof(TERMINAL_DEVICE, KeyQueueHead) ==
              offsetof(TERMINAL_DEVICE, KeyQueue) + sizeof(KEY_POSITION_DATA) * TERMINAL_KEY_QUEUE_SIZE);
static_assert(offsetof(TERMINAL_DEVICE, KeyQueueTail) == offsetof(TERMINAL_DEVICE, KeyQueueHead) + 1);

// Bytes cleared when the key queue is emptied: KeyQueue, KeyQueueHead, KeyQueueTail.
inline constexpr UINTN TERMINAL_KEY_QUEUE_BLOCK_SIZE =
    offsetof(TERMINAL_DEVICE, KeyQueueTail) + 1 - offsetof(TERMINAL_DEVICE, KeyQueue);

template <>
inline constexpr UINTN RecordOffset<&TERMINAL_DEVICE::SimpleInput> =
    offsetof(TERMINAL_DEVICE, SimpleInput);
template <>
inline constexpr UINTN RecordOffset<&TERMINAL_DEVICE::SimpleInputEx> =
    offsetof(TERMINAL_DEVICE, SimpleInputEx);
template <>
inline constexpr UINTN RecordOffset<&TERMINAL_DEVICE::KeyPositionInput> =
    offsetof(TERMINAL_DEVICE, KeyPositionInput);
template <>
inline constexpr UINTN RecordOffset<&TERMINAL_DEVICE::SimpleTextOutput> =
    offsetof(TERMINAL_DEVICE, SimpleTextOutput);
