// The user's side of COM1: what stands between the line and the terminal the user
// sits at (or COM1's pty). On the way out it turns code page 437 into the characters
// they stand for when a PC-ANSI port meets a UTF-8 terminal, keeps what the terminal
// shows (for the session log and for the size check) and records the session; on
// the way in it takes the escape key and the command after it out of what is typed.
// A status line below the firmware's screen says how to leave and shows the tool's
// messages, when the terminal has a row to spare; otherwise a message is laid over
// the last row once. It lives for the whole session, across reboots of the machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/hardware/serial_line.h"
#include "platform/rendered_screen.h"
#include "tools/console/asciicast.h"
#include "tools/console/bridge.h"
#include "tools/console/screen_log.h"

namespace console {

// "Ctrl-]" for 0x1D.
std::string ControlKeyName(uint8_t key);

class UserSide final : public BridgeFilter {
 public:
  // The rows the firmware's text mode fills; a status line needs one more.
  static constexpr unsigned kModeRows = 25;
  static constexpr char kRepaintKey[] = "\x12";  // Ctrl-R, as typed on a terminal

  struct Settings {
    std::optional<uint8_t> escape_key;  // none: no escape menu (a pty)
    bool raw = false;                   // bytes shown as they come, no code page
    bool utf8_terminal = true;          // the terminal's locale is UTF-8
    bool status_line = false;           // a terminal of the user's
  };
  explicit UserSide(const Settings& settings);

  bool OpenRecording(const std::string& path, unsigned width, unsigned height, std::string& error);
  bool OpenLog(const std::string& path, std::string& error);

  // A new boot of the machine: COM1's line and its terminal type (from Setup).
  void Boot(host::SerialLine* line, uint8_t terminal_type);
  // The terminal's size; 0 when unknown. The status line is drawn again.
  void Resize(unsigned columns, unsigned rows);
  // Asks the firmware for a repaint, as Ctrl-R typed on the terminal does.
  void RequestRepaint();
  // A message for the user, shown in the console; kept for after the session.
  void Notice(const std::string& text);
  const std::vector<std::string>& Notices() const { return notices_; }
  // Lines written on a cleared screen once (for a screen the firmware leaves blank).
  void Banner(std::vector<std::string> lines);

  // What the escape menu asks of the session besides what it does itself.
  std::function<void()> on_suspend;

  void Shown(uint8_t byte, std::string& screen) override;
  std::string Typed(std::string_view bytes, std::string& screen) override;
  void Idle(std::string& screen) override;

 private:
  // Where the output stream stands: between sequences and characters, a status line
  // can be drawn without breaking one.
  enum class Parse { Ground, Escape, EscapeIntermediate, Csi, String, StringEscape };
  void Track(uint8_t byte);
  bool BetweenSequences() const { return parse_ == Parse::Ground && utf8_left_ == 0; }
  void ShowFirmware(std::string_view bytes, std::string& screen);
  void Command(uint8_t key, std::string& to_line);
  void Status(const std::string& text);
  void DrawStatus(std::string& screen, bool idle);
  void CheckSize();
  double Seconds() const;

  Settings settings_;
  host::SerialLine* line_ = nullptr;
  uint8_t terminal_type_ = 0;
  unsigned columns_ = 0;
  unsigned rows_ = 0;
  unsigned boots_ = 0;

  Parse parse_ = Parse::Ground;
  unsigned utf8_left_ = 0;
  std::string csi_;

  bool in_menu_ = false;
  std::string hint_;
  std::string status_;
  bool status_dirty_ = false;
  bool overlay_pending_ = false;
  bool size_warned_ = false;
  std::vector<std::string> notices_;
  std::vector<std::string> banner_;
  bool screen_changed_ = true;

  // What the far end's terminal shows, fed with every byte the terminal is sent. It
  // is larger than every text mode, so nothing the firmware places is lost off its
  // edges.
  static constexpr int kScreenColumns = 132;
  static constexpr int kScreenRows = 60;
  host::RenderedScreen screen_{kScreenColumns, kScreenRows, /*utf8=*/true};
  AsciicastWriter recording_;
  ScreenLog log_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace console
