// Drawing on the console through the system table's ConOut only: text at a place in
// a colour, lines of double box characters, and a cleared screen.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <string_view>

#include "include/uefi/simple_text_out.h"
#include "include/uefi/system_table.h"

namespace console {

// The front page's colours.
inline constexpr UINTN kNormal = EFI_WHITE | EFI_BACKGROUND_BLUE;
inline constexpr UINTN kDim = EFI_LIGHTGRAY | EFI_BACKGROUND_BLUE;
inline constexpr UINTN kTitle = EFI_YELLOW | EFI_BACKGROUND_BLUE;
inline constexpr UINTN kSelected = EFI_BLACK | EFI_BACKGROUND_LIGHTGRAY;
inline constexpr UINTN kGood = EFI_LIGHTGREEN | EFI_BACKGROUND_BLUE;
inline constexpr UINTN kBad = EFI_LIGHTRED | EFI_BACKGROUND_BLUE;

class Screen {
 public:
  explicit Screen(EFI_SYSTEM_TABLE* st);

  UINTN Columns() const { return columns_; }
  UINTN Rows() const { return rows_; }

  // Clears in the normal colour and draws the frame with the title and help line.
  void Page(std::string_view title, std::string_view help);
  // UTF-8 text at a place, cut at the frame's inner edge.
  void Text(UINTN column, UINTN row, UINTN attribute, std::string_view text);
  // Text padded with spaces to width.
  void Field(UINTN column, UINTN row, UINTN width, UINTN attribute, std::string_view text);
  // Text that replaces what the last Value at the same place wrote, padded only as
  // far as that was long, so that an update sends few bytes down the line.
  void Value(UINTN column, UINTN row, UINTN attribute, std::string_view text);
  // A row of the frame's inside, blank.
  void Blank(UINTN row);

  // The frame's inside: first and last usable row and column.
  static constexpr UINTN kLeft = 2;
  static constexpr UINTN kTop = 2;
  UINTN Right() const { return columns_ - 3; }
  UINTN Bottom() const { return rows_ - 4; }

 private:
  void Out(std::u16string_view text);
  void Attribute(UINTN attribute);
  void Frame(std::string_view title, std::string_view help);

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out_;
  UINTN columns_ = 80;
  UINTN rows_ = 25;
  std::map<std::pair<UINTN, UINTN>, size_t> value_lengths_;
};

}  // namespace console
