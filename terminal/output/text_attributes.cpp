#include "core/record_from.h"
#include "core/tpl_guard.h"
#include "terminal/output/control_sequences.h"
#include "terminal/output/text_output.h"
#include "terminal/terminal_device.h"
#include "terminal/terminal_types.h"

namespace {

constexpr UINTN COLOUR_COUNT = 8;
constexpr UINTN COLOUR_MASK = 0x07;
constexpr UINTN BACKGROUND_SHIFT = 4;
constexpr UINTN BRIGHT_SHIFT = 3;
constexpr UINTN BLINK_BIT = 0x80;
constexpr UINTN SGR_BLINK = 5;
constexpr UINTN SGR_NORMAL = 0;

// ANSI colour numbers of the UEFI colours black, blue, green, cyan, red, magenta,
// brown and light gray.
constexpr UINT8 ForegroundSgr[COLOUR_COUNT] = {30, 34, 32, 36, 31, 35, 33, 37};
constexpr UINT8 BackgroundSgr[COLOUR_COUNT] = {40, 44, 42, 46, 41, 45, 43, 47};

// A VT100 shows no colours: only blink and the bright bit are sent. ESC [ 1 m adds
// bold to what is in force, so a terminal that was blinking goes on blinking; only
// ESC [ 0 m ends it, and it goes first when blink ends with bright on.
EFI_STATUS SendVt100Attribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Previous, UINTN Attribute,
                              UINTN Bright) {
  const BOOLEAN Blinks = (Attribute & BLINK_BIT) != 0;
  const BOOLEAN BlinkEnds = (Previous & BLINK_BIT) != 0 && !Blinks && Bright != 0;
  EFI_STATUS Status = EFI_SUCCESS;
  if (Blinks || BlinkEnds) {
    Status = SendControlSequence(This, SELECT_GRAPHIC_RENDITION, Blinks ? SGR_BLINK : SGR_NORMAL);
  }
  return FirstError(Status, SendControlSequence(This, SELECT_GRAPHIC_RENDITION, Bright));
}

EFI_STATUS SendColourAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute, UINTN Bright) {
  const UINT8 Foreground = ForegroundSgr[Attribute & COLOUR_MASK];
  const UINT8 Background = BackgroundSgr[(Attribute >> BACKGROUND_SHIFT) & COLOUR_MASK];
  return SendControlSequence(This, SELECT_GRAPHIC_RENDITION, Bright, Foreground, Background);
}

}  // namespace

EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute) {
  if (static_cast<UINT32>(Attribute) == static_cast<UINT32>(This->Mode->Attribute)) return EFI_SUCCESS;
  TPL_GUARD Guard(TPL_NOTIFY);
  const TERMINAL_DEVICE* Device = RecordFrom<&TERMINAL_DEVICE::SimpleTextOutput>(This);
  const UINTN Bright = (Attribute >> BRIGHT_SHIFT) & 1;
  const EFI_STATUS Status = !TerminalTypeOf(Device->TerminalType)->SendsColours
                                ? SendVt100Attribute(This, static_cast<UINTN>(This->Mode->Attribute), Attribute, Bright)
                                : SendColourAttribute(This, Attribute, Bright);
  This->Mode->Attribute = static_cast<INT32>(Attribute);
  return Status;
}
