#include "core/record_from.h"
#include "core/tpl_guard.h"
#include "include/uefi/simple_text_in.h"
#include "terminal/output/char_translation.h"
#include "terminal/output/serial_write.h"
#include "terminal/output/shadow_screen.h"
#include "terminal/output/text_modes.h"
#include "terminal/output/text_output.h"
#include "terminal/output/unchanged_output.h"
#include "terminal/terminal_device.h"

namespace {

constexpr CHAR16 DELETE = 0x7F;

constexpr UINT8 ATTRIBUTE_BYTE_MASK = 0xFF;

// Writes Char into the shadow at the cursor cell. Backspace, line feed and carriage
// return only move the cursor; every other character, control characters included,
// takes the cell.
VOID RecordChar(const EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode, CHAR16 Char) {
  if (Char == CHAR_BACKSPACE || Char == CHAR_LINEFEED || Char == CHAR_CARRIAGE_RETURN) return;
  PutShadowCell(Mode->CursorRow, Mode->CursorColumn, Char, static_cast<UINT8>(Mode->Attribute & ATTRIBUTE_BYTE_MASK));
}

// Moves down one row; on the bottom row the shadow scrolls instead.
VOID NextRow(EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode, SCREEN_GEOMETRY Screen) {
  if (Mode->CursorRow == Screen.Rows - 1) ScrollShadowScreen(Screen.Columns, Screen.Rows);
  Mode->CursorRow++;
}

// The cursor as the terminal moves it for Char.
VOID MoveCursor(EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode, SCREEN_GEOMETRY Screen, CHAR16 Char) {
  switch (Char) {
    case CHAR_BACKSPACE:
    case DELETE:
      Mode->CursorColumn--;
      break;
    case CHAR_LINEFEED:
      NextRow(Mode, Screen);
      break;
    case CHAR_CARRIAGE_RETURN:
      SetShadowLineLength(Mode->CursorRow, Mode->CursorColumn);
      Mode->CursorColumn = 0;
      break;
    default:
      Mode->CursorColumn++;
      break;
  }

  // Left of the first column: the end of the row above. Past the last column: the
  // terminal wraps to the next row by itself, so nothing is sent for it.
  if (Mode->CursorColumn < 0) {
    Mode->CursorColumn = Screen.Columns - 1;
    Mode->CursorRow--;
  } else if (Mode->CursorColumn >= Screen.Columns) {
    Mode->CursorColumn = 0;
    SetShadowLineLength(Mode->CursorRow, Screen.Columns);
    NextRow(Mode, Screen);
  }

  if (Mode->CursorRow < 0) Mode->CursorRow = 0;
  if (Mode->CursorRow >= Screen.Rows) Mode->CursorRow = Screen.Rows - 1;
}

// The four characters that move the cursor otherwise than one column right.
BOOLEAN MovesCursorOtherwise(CHAR16 Char) {
  return Char == CHAR_BACKSPACE || Char == DELETE || Char == CHAR_LINEFEED || Char == CHAR_CARRIAGE_RETURN;
}

constexpr CHAR16 FIRST_PRINTABLE = 0x20;
constexpr CHAR16 PRINTABLE_COUNT = 0x7F - FIRST_PRINTABLE;

// Characters that take a cell and move the cursor one column right: ASCII, but for
// NUL, which ends the string, and the four that move it otherwise. Printable ones,
// the common case, are told by one comparison.
BOOLEAN TakesOneCell(CHAR16 Char) {
  if (static_cast<CHAR16>(Char - FIRST_PRINTABLE) < PRINTABLE_COUNT) return TRUE;
  return Char != 0 && PassesUnchanged(Char) && !MovesCursorOtherwise(Char);
}

// The run of such characters at String, at most Length, that stays within the
// cursor's row: each recorded and sent as it is, as RecordChar and MoveCursor would,
// with the row's line length and the cursor set once at the end. Returns the length
// of the run, which leaves the character that would reach the row's last cell to the
// general path.
UINTN WritePlainRun(EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode, const CHAR16* String, UINTN Length, UINT8* Bytes) {
  const INT32 Column = Mode->CursorColumn;
  if (Column < 0) return 0;
  // Cells before the row's last one.
  const UINTN Cells = static_cast<UINTN>(ModeGeometry(Mode).Columns - 1 - Column);
  const UINTN Limit = Length < Cells ? Length : Cells;
  const UINT8 Attribute = static_cast<UINT8>(Mode->Attribute & ATTRIBUTE_BYTE_MASK);
  const SHADOW_ROW Row = ShadowRow(Mode->CursorRow);
  CHAR16* Chars = Row.Chars + Column;
  UINT8* Attributes = Row.Attributes + Column;
  UINTN Taken = 0;
  for (; Taken < Limit; Taken++) {
    const CHAR16 Char = String[Taken];
    if (!TakesOneCell(Char)) break;
    Chars[Taken] = Char;
    Attributes[Taken] = Attribute;
    Bytes[Taken] = static_cast<UINT8>(Char);
  }
  if (Taken != 0) {
    const INT32 End = Column + static_cast<INT32>(Taken);
    SetShadowRowLength(Row, End);
    Mode->CursorColumn = End;
  }
  return Taken;
}

// Without tracking: the run of characters at String, at most Length, that every
// terminal is sent as their own bytes.
UINTN CopyPlainBytes(const CHAR16* String, UINTN Length, UINT8* Bytes) {
  UINTN Taken = 0;
  for (; Taken < Length; Taken++) {
    const CHAR16 Char = String[Taken];
    if (Char == 0 || !PassesUnchanged(Char)) break;
    Bytes[Taken] = static_cast<UINT8>(Char);
  }
  return Taken;
}

// The bytes of a string are translated into a buffer on the stack and sent each
// time it fills: no pool is needed, and a call made while another is sending (a
// repaint from a key notification, say) has a buffer of its own.
constexpr UINTN OUTPUT_CHUNK_BYTES = 256;
// Most bytes one step of the loop adds: one character's.
constexpr UINTN MOST_BYTES_PER_STEP = MAX_BYTES_PER_CHAR;

struct OUTPUT_CHUNK {
  EFI_SERIAL_IO_PROTOCOL* SerialIo;
  UINTN Count;
  // What the call returns: the first failure of the port, after which the bytes
  // are dropped as the rest of a failed transfer is; else EFI_WARN_UNKNOWN_GLYPH
  // once a character had to be shown as "."; else EFI_SUCCESS.
  EFI_STATUS Result;
  UINT8 Bytes[OUTPUT_CHUNK_BYTES];
};

VOID SendChunk(OUTPUT_CHUNK* Chunk) {
  if (!EFI_ERROR(Chunk->Result)) {
    const EFI_STATUS Sent = SerialWriteAll(Chunk->SerialIo, Chunk->Bytes, Chunk->Count);
    if (EFI_ERROR(Sent)) Chunk->Result = Sent;
  }
  Chunk->Count = 0;
}

// Whether the next step might not fit.
inline BOOLEAN ChunkFull(const OUTPUT_CHUNK* Chunk) { return Chunk->Count > OUTPUT_CHUNK_BYTES - MOST_BYTES_PER_STEP; }

// The longest run the chunk takes: it leaves room for the character after it.
inline UINTN RunRoom(const OUTPUT_CHUNK* Chunk) { return OUTPUT_CHUNK_BYTES - MOST_BYTES_PER_STEP - Chunk->Count; }

// Sends the chunk when the next step might not fit.
[[maybe_unused]] inline VOID MakeRoom(OUTPUT_CHUNK* Chunk) {
  if (ChunkFull(Chunk)) SendChunk(Chunk);
}

// One character that no run took: recorded and followed (with TrackScreen),
// translated into the chunk. Kept out of the string's loop, which then carries
// only what a run needs.
[[gnu::noinline]] VOID WriteChar(TERMINAL_DEVICE* Device, EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode, BOOLEAN TrackScreen,
                                 CHAR16 Char, OUTPUT_CHUNK* Chunk) {
  const SCREEN_GEOMETRY Screen = ModeGeometry(Mode);
  if constexpr (SKIP_UNCHANGED_OUTPUT != 0) {
    if (TrackScreen && ScreenAgrees(Device)) FollowChar(Device, Mode, Screen, Char);
  }
  if (TrackScreen) RecordChar(Mode, Char);
  if (PassesUnchanged(Char)) {
    Chunk->Bytes[Chunk->Count++] = static_cast<UINT8>(Char);
  } else {
    const TRANSLATED_CHAR Bytes = TranslateChar(Device->TerminalType, Device->PlainTextOutput, Char);
    for (UINT8 At = 0; At < Bytes.Count; At++) Chunk->Bytes[Chunk->Count++] = Bytes.Bytes[At];
    if (Bytes.Unrecognised && !EFI_ERROR(Chunk->Result)) Chunk->Result = EFI_WARN_UNKNOWN_GLYPH;
  }
  if (TrackScreen) MoveCursor(Mode, Screen, Char);
}

// With SKIP_UNCHANGED_OUTPUT: leaves out the run at Next that the terminal already
// shows, when the cursor sequence that replaces it is shorter. Returns the
// characters left out.
[[maybe_unused]] UINTN SkipUnchanged(const TERMINAL_DEVICE* Device, EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode, SCREEN_GEOMETRY Screen,
                    const CHAR16* Next, OUTPUT_CHUNK* Chunk) {
  if (!ScreenAgrees(Device)) return 0;
  const UINTN Same = UnchangedRun(Mode, Screen, Next, OUTPUT_CHUNK_BYTES);
  if (Same <= CURSOR_SEQUENCE_BYTES) return 0;
  // As if written: the row's text ends behind the run, the cursor moves past it.
  Mode->CursorColumn += static_cast<INT32>(Same);
  SetShadowLineLength(Mode->CursorRow, Mode->CursorColumn);
  ScreenAgreement.WrapPending = FALSE;
  if (OUTPUT_CHUNK_BYTES - Chunk->Count < CURSOR_SEQUENCE_BYTES) SendChunk(Chunk);
  Chunk->Count += CursorSequence(Chunk->Bytes + Chunk->Count, Mode->CursorRow, Mode->CursorColumn);
  return Same;
}

}  // namespace

EFI_STATUS EFIAPI TerminalWriteString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String,
                                      BOOLEAN TrackScreen) {
  if (String[0] == 0) return EFI_SUCCESS;
  TERMINAL_DEVICE* Device = RecordFrom<&TERMINAL_DEVICE::SimpleTextOutput>(This);
  TPL_GUARD Guard(TPL_NOTIFY);
  EFI_SIMPLE_TEXT_OUTPUT_MODE* Mode = This->Mode;
  OUTPUT_CHUNK Chunk;
  Chunk.SerialIo = Device->SerialIo;
  Chunk.Count = 0;
  Chunk.Result = EFI_SUCCESS;
  if constexpr (SKIP_UNCHANGED_OUTPUT != 0) {
    if (TrackScreen) ShadowWrittenBy(Device);
  }
  // Each step: a run of plain characters, then the character that ended it; the
  // chunk is sent when the next step might not fit and at the end.
  for (const CHAR16* Next = String;;) {
    UINTN Run;
    if (TrackScreen) {
      if constexpr (SKIP_UNCHANGED_OUTPUT != 0) {
        const SCREEN_GEOMETRY Screen = ModeGeometry(Mode);
        Next += SkipUnchanged(Device, Mode, Screen, Next, &Chunk);
        MakeRoom(&Chunk);
      }
      Run = WritePlainRun(Mode, Next, RunRoom(&Chunk), Chunk.Bytes + Chunk.Count);
      if constexpr (SKIP_UNCHANGED_OUTPUT != 0) {
        if (Run != 0 && ScreenAgrees(Device)) FollowRun(Device, Next, Run);
      }
    } else {
      Run = CopyPlainBytes(Next, RunRoom(&Chunk), Chunk.Bytes + Chunk.Count);
    }
    Next += Run;
    Chunk.Count += Run;
    const CHAR16 Char = *Next;
    if (Char != 0) {
      WriteChar(Device, Mode, TrackScreen, Char, &Chunk);
      Next++;
      if (!ChunkFull(&Chunk)) continue;
    }
    SendChunk(&Chunk);  // an empty chunk sends nothing
    if (Char == 0) break;
  }

  if constexpr (SKIP_UNCHANGED_OUTPUT != 0) {
    if (EFI_ERROR(Chunk.Result) && ScreenAgrees(Device)) Disagree();
  }
  return Chunk.Result;
}

EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  return TerminalWriteString(This, String, TRUE);
}
