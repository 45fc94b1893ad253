// The platform's console splitter as far as the tool needs one: a text output
// protocol that hands every call to each terminal's own output protocol, so that
// whatever the front page draws through the system table's ConOut reaches every
// port. Its Mode is the first terminal's.
#pragma once

#include <vector>

#include "include/uefi/simple_text_out.h"

namespace console {

class ConsoleSplitter {
 public:
  ConsoleSplitter();
  ConsoleSplitter(const ConsoleSplitter&) = delete;
  ConsoleSplitter& operator=(const ConsoleSplitter&) = delete;

  void Add(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* output);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Protocol() { return &record_.protocol; }

 private:
  struct Record {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL protocol;  // first: This is the record
    ConsoleSplitter* owner;
  };
  static ConsoleSplitter& From(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This);
  template <class Call>
  EFI_STATUS ForEach(Call call);

  static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Extended);
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String);
  static EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String);
  static EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Mode, UINTN* Columns,
                                     UINTN* Rows);
  static EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Mode);
  static EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute);
  static EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This);
  static EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column, UINTN Row);
  static EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Visible);

  Record record_;
  EFI_SIMPLE_TEXT_OUTPUT_MODE empty_mode_{};
  std::vector<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*> outputs_;
};

}  // namespace console
