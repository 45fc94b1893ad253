/*
 * Feeds terminal bytes to a libvterm emulator and reads its screen back, either as text by row or
 * as the extent in use. The screen layer belongs to vt_, so freeing vt_ releases both.
 */
#include "tools/console/far_end_screen.h"

#include <vterm.h>

namespace console {

FarEndScreen::FarEndScreen() : vt_(vterm_new(kRows, kColumns)) {
  // Without UTF-8 mode, bytes above 0x7F would not be decoded as multi-byte characters.
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

FarEndScreen::~FarEndScreen() { vterm_free(vt_); }

void FarEndScreen::Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

std::vector<std::string> FarEndScreen::Rows() const {
  std::vector<std::string> rows;
  // Four bytes, the longest UTF-8 form, for each of 132 columns, and one more: 529.
  char text[kColumns * 4 + 1];
  for (int row = 0; row < static_cast<int>(kRows); ++row) {
    // End row and end column are exclusive: row 3 is {3, 4, 0, 132}.
    const VTermRect rect{row, row + 1, 0, static_cast<int>(kColumns)};
    std::string line(text, vterm_screen_get_text(screen_, text, sizeof text - 1, rect));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rows.push_back(line);
  }
  return rows;
}

FarEndScreen::Extent FarEndScreen::Used() const {
  Extent used;
  for (int row = 0; row < static_cast<int>(kRows); ++row) {
    for (int column = 0; column < static_cast<int>(kColumns); ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
      // A cleared screen is coloured all over: only characters count.
      if (cell.chars[0] == 0 || cell.chars[0] == ' ') continue;
      // Rows and columns grow independently, and positions count from 0: a character at row 24,
      // column 79 gives at least 25 rows and 80 columns. A blank screen gives 0 and 0.
      used.rows = std::max(used.rows, static_cast<unsigned>(row + 1));
      used.columns = std::max(used.columns, static_cast<unsigned>(column + 1));
    }
  }
  return used;
}

}  // namespace console
