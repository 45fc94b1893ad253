// What the far end's terminal shows, kept by a terminal emulator (libvterm) fed with
// every byte the terminal is sent: the text of each row for the session log, and
// how much of the screen the firmware has used, to tell whether a smaller terminal
// cuts any of it off. It is larger than every text mode, so nothing the firmware
// places is lost off its edges.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace console {

class FarEndScreen {
 public:
  static constexpr unsigned kColumns = 132;
  static constexpr unsigned kRows = 60;

  FarEndScreen();
  ~FarEndScreen();
  FarEndScreen(const FarEndScreen&) = delete;
  FarEndScreen& operator=(const FarEndScreen&) = delete;

  void Feed(std::string_view bytes);
  // The text of every row (UTF-8), trailing blanks dropped.
  std::vector<std::string> Rows() const;

  // One past the last row and column holding a character.
  struct Extent {
    unsigned columns = 0;
    unsigned rows = 0;
  };
  Extent Used() const;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace console
