/*
 * Turns UTF-8 text at a place on the page into ConOut calls. Page comes first: it hides the
 * cursor, clears the screen, forgets the lengths Value remembers and draws the frame. After that
 * Text does the cutting, colouring and placing, while Field and Value only pad the string before
 * handing it on.
 */
#include "tools/console/front_page/screen.h"

#include "tools/console/utf.h"

namespace console {

namespace {

constexpr char16_t kHorizontal = u'\u2550';
constexpr char16_t kVertical = u'\u2551';
constexpr char16_t kTopLeft = u'\u2554';
constexpr char16_t kTopRight = u'\u2557';
constexpr char16_t kBottomLeft = u'\u255A';
constexpr char16_t kBottomRight = u'\u255D';

}  // namespace

Screen::Screen(EFI_SYSTEM_TABLE* st) : out_(st->ConOut) {
  UINTN columns = 0;
  UINTN rows = 0;
  // If the query fails, the 80 by 25 defaults of the members stay in force.
  if (!EFI_ERROR(out_->QueryMode(out_, static_cast<UINTN>(out_->Mode->Mode), &columns, &rows))) {
    columns_ = columns;
    rows_ = rows;
  }
}

void Screen::Out(std::u16string_view text) {
  // A view need not end in a null, but OutputString reads up to one, so the text is copied first.
  const std::u16string terminated(text);
  out_->OutputString(out_, reinterpret_cast<const CHAR16*>(terminated.c_str()));
}

// The attribute is sent only when it changes: each one costs an escape sequence.
void Screen::Attribute(UINTN attribute) {
  if (static_cast<UINTN>(out_->Mode->Attribute) != attribute) out_->SetAttribute(out_, attribute);
}

void Screen::Page(std::string_view title, std::string_view help) {
  out_->EnableCursor(out_, FALSE);
  // Set before the clear, because ClearScreen fills the screen with the current background.
  out_->SetAttribute(out_, kNormal);
  out_->ClearScreen(out_);
  value_lengths_.clear();
  Frame(title, help);
}

// The double-line frame from the top row to the row above the help line; the last
// row stays free so that nothing is written into the screen's last cell.
void Screen::Frame(std::string_view title, std::string_view help) {
  // On 80 by 25 the frame is 78 wide, in columns 1 to 78, with its base on row 22; the help goes
  // on row 23 and row 24 stays free.
  const UINTN width = columns_ - 2;
  const UINTN bottom = rows_ - 3;
  std::u16string top(width, kHorizontal);
  top.front() = kTopLeft;
  top.back() = kTopRight;
  const std::u16string name = u" " + Utf8ToUcs2(title) + u" ";
  // Centres the title in the top line: "Key Tester" is 12 characters with its spaces, so it starts
  // at (78 - 12) / 2 = 33. The title and its spaces must fit in width.
  top.replace((width - name.size()) / 2, name.size(), name);
  Attribute(kTitle);
  out_->SetCursorPosition(out_, 1, 0);
  Out(top);
  for (UINTN row = 1; row < bottom; ++row) {
    out_->SetCursorPosition(out_, 1, row);
    Out(std::u16string(1, kVertical));
    out_->SetCursorPosition(out_, columns_ - 2, row);
    Out(std::u16string(1, kVertical));
  }
  std::u16string base(width, kHorizontal);
  base.front() = kBottomLeft;
  base.back() = kBottomRight;
  out_->SetCursorPosition(out_, 1, bottom);
  Out(base);
  std::u16string line = Utf8ToUcs2(help);
  Attribute(kDim);
  out_->SetCursorPosition(out_, kLeft, rows_ - 2);
  Out(line.substr(0, columns_ - 1 - kLeft));
}

void Screen::Text(UINTN column, UINTN row, UINTN attribute, std::string_view text) {
  std::u16string chars = Utf8ToUcs2(text);
  // The comparison keeps the unsigned subtraction from wrapping. With 80 columns Right() is 77, so
  // column 70 leaves room for 8 characters and column 78 for none.
  const UINTN room = Right() + 1 > column ? Right() + 1 - column : 0;
  if (chars.size() > room) chars.resize(room);
  Attribute(attribute);
  out_->SetCursorPosition(out_, column, row);
  Out(chars);
}

void Screen::Field(UINTN column, UINTN row, UINTN width, UINTN attribute, std::string_view text) {
  std::string padded(text);
  std::u16string chars = Utf8ToUcs2(padded);
  // Counts converted characters, not UTF-8 bytes, which would pad too little after a multi-byte
  // character.
  if (chars.size() < width) padded.append(width - chars.size(), ' ');
  Text(column, row, attribute, padded);
}

void Screen::Value(UINTN column, UINTN row, UINTN attribute, std::string_view text) {
  // A place not written since Page starts at 0 and gets no padding. Four characters after six get
  // two spaces, and 4 is remembered.
  size_t& last = value_lengths_[{column, row}];
  const size_t length = Utf8ToUcs2(text).size();
  std::string padded(text);
  if (length < last) padded.append(last - length, ' ');
  last = length;
  Text(column, row, attribute, padded);
}

void Screen::Blank(UINTN row) { Field(kLeft, row, Right() - kLeft + 1, kNormal, ""); }

}  // namespace console
