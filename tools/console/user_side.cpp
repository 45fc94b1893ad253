#include "tools/console/user_side.h"

#include <cstdio>

#include "platform/firmware/setup_variable.h"
#include "tools/console/cp437.h"
#include "tools/console/session_end.h"
#include "tools/console/utf.h"

namespace console {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kPcAnsi = host::setup_terminal::kPcAnsi;
constexpr uint8_t kVtUtf8 = host::setup_terminal::kVtUtf8;
constexpr uint8_t kControlBase = 0x40;  // Ctrl-A is 'A' - 0x40
constexpr uint8_t kFirstControl = 0x20;

// Bytes after a UTF-8 lead byte.
unsigned ContinuationBytes(uint8_t lead) {
  const size_t length = Utf8SequenceLength(lead);
  return length == 0 ? 0 : static_cast<unsigned>(length - 1);
}

std::string Fitted(std::string text, unsigned columns) {
  text.resize(columns, ' ');
  return text;
}

}  // namespace

std::string ControlKeyName(uint8_t key) {
  if (key < kFirstControl) return std::string("Ctrl-") + static_cast<char>(key + kControlBase);
  return std::string(1, static_cast<char>(key));
}

UserSide::UserSide(const Settings& settings) : settings_(settings) {
  if (settings_.escape_key) {
    const std::string key = ControlKeyName(*settings_.escape_key);
    hint_ = "serial-console: " + key + " q leaves, " + key + " ? lists the commands";
    status_ = hint_;
    // Without a row of its own the hint is laid over the last row once, at start.
    overlay_pending_ = true;
  }
}

bool UserSide::OpenRecording(const std::string& path, unsigned width, unsigned height, std::string& error) {
  return recording_.Open(path, width, height, error);
}

bool UserSide::OpenLog(const std::string& path, std::string& error) { return log_.Open(path, error); }

void UserSide::Boot(host::SerialLine* line, uint8_t terminal_type) {
  line_ = line;
  terminal_type_ = terminal_type;
  log_.Boot(++boots_);
  if (boots_ == 1 && !settings_.utf8_terminal && terminal_type == kVtUtf8) {
    Notice("this terminal's locale is not UTF-8, so COM1's VT-UTF8 box lines show as stray characters: start it "
           "under a UTF-8 locale (LANG=C.UTF-8) or with --terminal-type vt100");
  }
}

void UserSide::Resize(unsigned columns, unsigned rows) {
  columns_ = columns;
  rows_ = rows;
  status_dirty_ = true;
}

void UserSide::RequestRepaint() {
  if (line_ != nullptr) line_->SendFlowControlled(kRepaintKey);
}

void UserSide::Notice(const std::string& text) {
  notices_.push_back(text);
  Status(text);
  overlay_pending_ = true;
}

void UserSide::Banner(std::vector<std::string> lines) {
  banner_ = std::move(lines);
  status_dirty_ = true;
}

void UserSide::Status(const std::string& text) {
  status_ = text;
  status_dirty_ = true;
}

double UserSide::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void UserSide::Track(uint8_t byte) {
  switch (parse_) {
    case Parse::Ground:
      if (utf8_left_ > 0 && Utf8Continuation(byte)) {
        --utf8_left_;
      } else if (byte == kEsc) {
        utf8_left_ = 0;
        parse_ = Parse::Escape;
      } else {
        utf8_left_ = settings_.utf8_terminal ? ContinuationBytes(byte) : 0;
      }
      return;
    case Parse::Escape:
      if (byte == '[') {
        parse_ = Parse::Csi;
        csi_.clear();
      } else if (byte == ']' || byte == 'P') {
        parse_ = Parse::String;
      } else if (byte >= 0x20 && byte <= 0x2F) {
        parse_ = Parse::EscapeIntermediate;
      } else {
        parse_ = Parse::Ground;
      }
      return;
    case Parse::EscapeIntermediate:
      if (byte >= 0x30) parse_ = Parse::Ground;
      return;
    case Parse::Csi:
      if (byte >= 0x40 && byte <= 0x7E) {
        parse_ = Parse::Ground;
        // A cleared screen takes the status line with it.
        if (byte == 'J' && csi_ == "2") status_dirty_ = true;
      } else {
        csi_.push_back(static_cast<char>(byte));
      }
      return;
    case Parse::String:
      if (byte == kBel) parse_ = Parse::Ground;
      if (byte == kEsc) parse_ = Parse::StringEscape;
      return;
    case Parse::StringEscape:
      parse_ = Parse::Ground;
      return;
  }
}

void UserSide::ShowFirmware(std::string_view bytes, std::string& screen) {
  screen.append(bytes);
  screen_.Feed(bytes);
  screen_changed_ = true;
  recording_.Output(bytes, Seconds());
}

void UserSide::Shown(uint8_t byte, std::string& screen) {
  const bool translate = terminal_type_ == kPcAnsi && settings_.utf8_terminal && !settings_.raw &&
                         parse_ == Parse::Ground && byte >= 0x80;
  if (translate) {
    ShowFirmware(Cp437ToUtf8(byte), screen);
  } else {
    const char c = static_cast<char>(byte);
    Track(byte);
    ShowFirmware(std::string_view(&c, 1), screen);
  }
  if (status_dirty_ && BetweenSequences()) DrawStatus(screen, false);
}

std::string UserSide::Typed(std::string_view bytes, std::string& screen) {
  std::string to_line;
  for (char c : bytes) {
    const uint8_t byte = static_cast<uint8_t>(c);
    if (in_menu_) {
      in_menu_ = false;
      Command(byte, to_line);
    } else if (settings_.escape_key && byte == *settings_.escape_key) {
      in_menu_ = true;
      const std::string key = ControlKeyName(byte);
      Status(key + ": q quit  b BREAK  r repaint  l log on/off  z suspend  ? help  " + key + " sends " + key);
    } else {
      to_line.push_back(c);
    }
  }
  if (!to_line.empty()) recording_.Input(to_line, Seconds());
  if (status_dirty_ && BetweenSequences()) DrawStatus(screen, false);
  return to_line;
}

void UserSide::Command(uint8_t key, std::string& to_line) {
  const std::string escape = ControlKeyName(*settings_.escape_key);
  switch (key) {
    case 'q':
    case 'Q':
    case '.':
      throw SessionEnd{};
    case 'b':
    case 'B':
      if (line_ != nullptr) line_->SendBreak();
      Status("BREAK sent on COM1's line.  " + hint_);
      return;
    case 'r':
    case 'R':
      to_line += kRepaintKey;
      Status(hint_);
      return;
    case 'l':
    case 'L':
      if (!log_.IsOpen()) {
        Status("no log: start with --log FILE.  " + hint_);
        return;
      }
      log_.SetEnabled(!log_.Enabled());
      Status(std::string(log_.Enabled() ? "log on.  " : "log off.  ") + hint_);
      return;
    case 'z':
    case 'Z':
    case kCtrlZ:
      Status(hint_);
      if (on_suspend) on_suspend();
      return;
    case '?':
    case 'h':
    case 'H':
      Status("after " + escape + ": q quit, b send a BREAK, r repaint, l log on/off, z suspend (fg resumes), " +
             escape + " itself");
      return;
    default:
      if (key == *settings_.escape_key) {
        to_line.push_back(static_cast<char>(key));
        Status(hint_);
        return;
      }
      Status("unknown command after " + escape + ".  " + hint_);
      return;
  }
}

void UserSide::Idle(std::string& screen) {
  recording_.Flush();
  if (screen_changed_) {
    screen_changed_ = false;
    log_.Settle(screen_.Lines());
    CheckSize();
  }
  if (status_dirty_ && BetweenSequences()) DrawStatus(screen, true);
}

void UserSide::CheckSize() {
  if (size_warned_ || columns_ == 0 || rows_ == 0) return;
  const host::RenderedScreen::Extent used = screen_.Used();
  if (used.columns <= columns_ && used.rows <= rows_) return;
  size_warned_ = true;
  Notice("warning: this terminal is " + std::to_string(columns_) + "x" + std::to_string(rows_) +
         ", the firmware's screen uses " + std::to_string(used.columns) + "x" + std::to_string(used.rows) +
         ": make the terminal larger to see all of it");
}

// Drawn with the cursor and attributes saved and restored around it, so that the
// firmware's output goes on where it was.
void UserSide::DrawStatus(std::string& screen, bool idle) {
  // Laid over the firmware's own rows, it waits until the firmware has drawn.
  const bool own_row = rows_ > kModeRows;
  if (!own_row && !idle) return;
  status_dirty_ = false;
  if (!settings_.status_line || columns_ == 0 || rows_ == 0) return;
  constexpr unsigned kBannerRow = 3;
  constexpr unsigned kBannerColumn = 3;
  // The banner stands for a screen nobody draws: what is left of an earlier boot goes.
  if (!banner_.empty()) screen += "\x1b[0m\x1b[2J";
  for (size_t i = 0; i < banner_.size(); ++i) {
    char place[32];
    std::snprintf(place, sizeof place, "\x1b" "7\x1b[%zu;%uH", kBannerRow + i, kBannerColumn);
    screen += place + banner_[i] + "\x1b" "8";
  }
  banner_.clear();
  if (status_.empty()) return;
  if (!own_row && !overlay_pending_) return;
  overlay_pending_ = false;
  char place[32];
  std::snprintf(place, sizeof place, "\x1b" "7\x1b[%u;1H\x1b[0;7m", rows_);
  screen += place + Fitted(status_, columns_) + "\x1b[0m\x1b" "8";
}

}  // namespace console
