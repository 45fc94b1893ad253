/*
 * Presents several text outputs as one. A call arrives through the function table in record_, From
 * turns its This pointer back into the splitter, and ForEach repeats the call on the outputs in
 * the order they were added, passing each its own protocol pointer. QueryMode is the exception: it
 * asks the first output alone, which matches the Mode that callers read. Until Add has run, Mode
 * points at the zeroed empty_mode_.
 */
#include "tools/console/console_splitter.h"

namespace console {

ConsoleSplitter::ConsoleSplitter() {
  record_.protocol = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL{Reset,        OutputString,      TestString,
                                                     QueryMode,    SetMode,           SetAttribute,
                                                     ClearScreen,  SetCursorPosition, EnableCursor,
                                                     &empty_mode_};
  record_.owner = this;
}

void ConsoleSplitter::Add(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* output) {
  outputs_.push_back(output);
  // Taken from the front each time, so a second output leaves Mode at the first one's. The pointer
  // is shared: callers see whatever that output keeps there.
  record_.protocol.Mode = outputs_.front()->Mode;
}

ConsoleSplitter& ConsoleSplitter::From(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  // The cast works because protocol is the first member of Record, so both have the same address.
  // This must be the pointer Protocol() gave out; a copy of the protocol struct would have no
  // owner behind it.
  return *reinterpret_cast<Record*>(This)->owner;
}

// Every output gets the call; the first failure is the answer.
template <class Call>
EFI_STATUS ConsoleSplitter::ForEach(Call call) {
  EFI_STATUS result = EFI_SUCCESS;
  for (EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out : outputs_) {
    const EFI_STATUS status = call(out);
    // A failure does not stop the loop. If the outputs answer success, error A, error B, the
    // result is A. Warnings do not count as errors, so they are dropped.
    if (EFI_ERROR(status) && !EFI_ERROR(result)) result = status;
  }
  return result;
}

EFI_STATUS EFIAPI ConsoleSplitter::Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Extended) {
  return From(This).ForEach([&](auto* o) { return o->Reset(o, Extended); });
}
EFI_STATUS EFIAPI ConsoleSplitter::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  return From(This).ForEach([&](auto* o) { return o->OutputString(o, String); });
}
EFI_STATUS EFIAPI ConsoleSplitter::TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  return From(This).ForEach([&](auto* o) { return o->TestString(o, String); });
}
EFI_STATUS EFIAPI ConsoleSplitter::QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Mode, UINTN* Columns,
                                             UINTN* Rows) {
  ConsoleSplitter& self = From(This);
  // With no outputs Columns and Rows stay unwritten. The calls that go through ForEach return
  // EFI_SUCCESS in that state.
  if (self.outputs_.empty()) return EFI_UNSUPPORTED;
  return self.outputs_.front()->QueryMode(self.outputs_.front(), Mode, Columns, Rows);
}
EFI_STATUS EFIAPI ConsoleSplitter::SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Mode) {
  return From(This).ForEach([&](auto* o) { return o->SetMode(o, Mode); });
}
EFI_STATUS EFIAPI ConsoleSplitter::SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute) {
  return From(This).ForEach([&](auto* o) { return o->SetAttribute(o, Attribute); });
}
EFI_STATUS EFIAPI ConsoleSplitter::ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  return From(This).ForEach([&](auto* o) { return o->ClearScreen(o); });
}
EFI_STATUS EFIAPI ConsoleSplitter::SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column,
                                                     UINTN Row) {
  return From(This).ForEach([&](auto* o) { return o->SetCursorPosition(o, Column, Row); });
}
EFI_STATUS EFIAPI ConsoleSplitter::EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Visible) {
  return From(This).ForEach([&](auto* o) { return o->EnableCursor(o, Visible); });
}

}  // namespace console
