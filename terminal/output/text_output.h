// The terminal's text output: the members of its EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL,
// the output core every byte for the terminal goes through, and the repaint of
// every terminal from the shared shadow screen.
//
// Every member that sends or moves the cursor, the attribute or the shadow runs at
// TPL_NOTIFY, the level of the terminal's own key polling, so that a repaint started
// by a key cannot cut into the middle of an output call.
#pragma once

#include "terminal/output/shadow_screen.h"
#include "include/uefi/simple_text_out.h"

EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN ExtendedVerification);
EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String);
EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String);
EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber, UINTN* Columns,
                            UINTN* Rows);
EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber);
EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute);
EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This);
EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column, UINTN Row);
EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Visible);

// Translates String for the terminal and sends it, a buffer on the stack at a time
// (no pool is used). With TrackScreen the characters are text: they are recorded in
// the shadow screen and move the cursor. Without it they are a control sequence and
// change neither. EFI_WARN_UNKNOWN_GLYPH when a character had to be shown as ".";
// EFI_DEVICE_ERROR when the port did not take the bytes (the cursor and shadow have
// moved all the same, and what was left of the string was dropped).
// EFIAPI, as OutputString is, so that OutputString passes its call straight on.
EFI_STATUS EFIAPI TerminalWriteString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String,
                                      BOOLEAN TrackScreen);

// Draws every terminal of TerminalTable again from the shadow screen, each in its
// own mode, and puts each cursor back where it was. Started by Ctrl-R.
VOID RepaintAllTerminals();
