// The user's side of an interactive session, without a terminal: the recording's
// events, the log's entries, the escape menu, code page 437 and the size warning.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/console/asciicast.h"
#include "tools/console/cp437.h"
#include "tools/console/screen_log.h"
#include "tools/console/session_end.h"
#include "tools/console/user_side.h"

namespace {

// Feeds bytes, screen rows and window sizes straight into the recording, the log and the user-side
// object, then compares what comes out byte for byte. The two file tests share a fixture that
// gives each its own temporary folder; they write inside an inner block, so the writer is gone
// before the file is read back. The user-side tests need no folder: they collect terminal output
// in a string and read warnings from the notices. Most build a new object per case, because it
// carries state from call to call.
class ConsoleSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array. If it
    // fails, the test body is skipped but TearDown still runs, with an empty dir_.
    char pattern[] = "/tmp/console-session-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  // A file that cannot be opened reads as an empty string, so it shows up as a failed comparison
  // in the test.
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string dir_;
};

TEST_F(ConsoleSessionTest, RecordingKeepsCharactersWholeAndEscapesControls) {
  {
    // Nothing follows the output at 2.0 to push it out, so its event must be in the file once the
    // writer is destroyed at the end of this block.
    console::AsciicastWriter cast;
    std::string error;
    ASSERT_TRUE(cast.Open(dir_ + "/s.cast", 100, 30, error)) << error;
    cast.Output("\x1b[2J\xe2\x95", 0.5);  // a box corner cut in two
    cast.Output("\x94\"\\", 0.51);        // within the batch: one event
    cast.Input("\x1b[B", 1.25);
    // The literal is split because a hex escape takes every hex digit after it: "\xffa" would be
    // one escape, not two characters.
    cast.Output("\xff" "a", 2.0);  // no UTF-8: replaced
  }
  const std::string text = Read("s.cast");
  const std::string header = text.substr(0, text.find('\n'));
  EXPECT_NE(header.find("\"version\": 2, \"width\": 100, \"height\": 30"), std::string::npos) << header;
  // The batch carries the time of its first output: E2 95 at 0.5 and 94 at 0.51 become one whole
  // U+2554 in the event at 0.5. The lone FF comes out as U+FFFD, which is EF BF BD.
  EXPECT_EQ(text.substr(text.find('\n') + 1),
            "[0.500000, \"o\", \"\\u001b[2J\xe2\x95\x94\\\"\\\\\"]\n"
            "[1.250000, \"i\", \"\\u001b[B\"]\n"
            "[2.000000, \"o\", \"\xef\xbf\xbd" "a\"]\n");
}

TEST_F(ConsoleSessionTest, LogWritesChangedRowsUnderAHeaderPerBoot) {
  {
    console::ScreenLog log;
    std::string error;
    ASSERT_TRUE(log.Open(dir_ + "/s.log", error)) << error;
    log.Boot(1);
    log.Settle({"Front Page", "", "  Key tester"});
    log.Settle({"Front Page", "", "  Reboot"});
    log.SetEnabled(false);
    log.Settle({"Off the record"});
    log.SetEnabled(true);
    log.Boot(2);
    log.Settle({"Front Page"});
  }
  const std::string text = Read("s.log");
  std::istringstream lines(text);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // Six lines are a header and three rows for boot 1, then a header and one row for boot 2. The
  // empty row, the unchanged "Front Page" and the row settled while logging was off add none.
  ASSERT_EQ(got.size(), 6u) << text;
  // rfind with position 0 matches only at the start of the line. Just the fixed ends of the header
  // are compared, as the time between them differs from run to run.
  EXPECT_EQ(got[0].rfind("--- serial-console: boot 1, 20", 0), 0u) << got[0];
  EXPECT_EQ(got[0].substr(got[0].size() - 8), " UTC ---");
  EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.begin() + 4),
            (std::vector<std::string>{"Front Page", "  Key tester", "  Reboot"}));
  EXPECT_EQ(got[4].rfind("--- serial-console: boot 2, ", 0), 0u);
  EXPECT_EQ(got[5], "Front Page");
}

TEST(ConsoleUserSide, EscapeMenuTakesItsKeysOutOfTheInput) {
  // 0x1D is what Ctrl-] sends: ']' is 0x5D, and Ctrl keeps its low five bits.
  console::UserSide user({.escape_key = 0x1D});
  std::string screen;
  EXPECT_EQ(user.Typed("ab\x1d\x1d" "c", screen), "ab\x1d" "c") << "the escape key twice sends it";
  EXPECT_EQ(user.Typed("\x1dr", screen), "\x12") << "r asks for a repaint";
  // The escape key alone returns nothing but is remembered, so the q in the next call is taken as
  // a command and ends the session by exception.
  EXPECT_EQ(user.Typed("\x1d", screen), "");
  EXPECT_THROW(user.Typed("q", screen), console::SessionEnd) << "a command may come in a later read";
  console::UserSide pty({});
  EXPECT_EQ(pty.Typed("\x1dq", screen), "\x1dq") << "no menu on a pty";
}

// Below the firmware's 25 rows the status line has a row of its own and follows
// every change; without one, the hint is laid over the last row once, at start.
TEST(ConsoleUserSide, StatusLineBelowTheFirmwaresRowsOrOnceOverTheLast) {
  struct Case {
    unsigned rows;
    bool menu_shown;
  };
  // 26 rows is the smallest window with a row to spare below the firmware's 25, and 25 the largest
  // without one.
  for (const Case c : {Case{30, true}, Case{26, true}, Case{25, false}}) {
    console::UserSide user({.escape_key = 0x1D, .status_line = true});
    user.Resize(80, c.rows);
    std::string screen;
    user.Idle(screen);
    // ESC 7 saves the cursor before the jump to the last row, ESC[30;1H in a window of 30 rows.
    // The literal is split after \x1b, since the 7 would otherwise be read as part of the hex
    // escape.
    EXPECT_EQ(screen.rfind("\x1b" "7\x1b[" + std::to_string(c.rows) + ";1H", 0), 0u) << c.rows << " rows";
    EXPECT_NE(screen.find("Ctrl-] q leaves"), std::string::npos) << c.rows << " rows";
    // Drops the hint drawn at start, so that the next check sees only what the escape key itself
    // puts on the screen.
    screen.clear();
    user.Typed("\x1d", screen);
    EXPECT_EQ(screen.find("q quit  b BREAK") != std::string::npos, c.menu_shown) << c.rows << " rows";
  }
}

TEST(ConsoleUserSide, CodePage437ShownAsItsCharactersOnAUtf8Terminal) {
  const std::string pc_ansi_box = "\xc9\xcd\xbb\xb0\xdb";
  // Shows the same five bytes through a new object each time, so that only the port's terminal
  // type and the two options differ between the results.
  auto shown = [&](uint8_t type, bool raw, bool utf8) {
    console::UserSide user({.raw = raw, .utf8_terminal = utf8});
    user.Boot(nullptr, type);
    std::string screen;
    for (char c : pc_ansi_box) user.Shown(static_cast<uint8_t>(c), screen);
    return screen;
  };
  EXPECT_EQ(shown(3, false, true), "\u2554\u2550\u2557\u2591\u2588");
  EXPECT_EQ(shown(3, true, true), pc_ansi_box) << "--raw";
  EXPECT_EQ(shown(3, false, false), pc_ansi_box) << "a terminal that is not UTF-8 may be set to the code page";
  EXPECT_EQ(shown(0, false, true), pc_ansi_box) << "only a PC-ANSI port";
  EXPECT_EQ(console::Cp437ToUtf8('A'), "A");
  // 0x80 and 0xFF are the two ends of the upper half, where the code page departs from ASCII; an
  // index off by one would show here.
  EXPECT_EQ(console::Cp437ToUtf8(0x80), "\u00c7");
  EXPECT_EQ(console::Cp437ToUtf8(0xFF), "\u00a0");
}

TEST(ConsoleUserSide, SizeWarningOnceAndOnlyWhenTextIsCutOff) {
  struct Case {
    unsigned columns;
    unsigned rows;
    bool warned;
  };
  // Text on row 24 up to column 80: fits 80x24, not 79x24 or 80x23.
  for (const Case c : {Case{80, 24, false}, Case{79, 24, true}, Case{80, 23, true}, Case{100, 30, false}}) {
    console::UserSide user({.status_line = true});
    user.Resize(c.columns, c.rows);
    std::string screen;
    // The sequence moves to row 24, column 80 and the x lands there, so 79 columns or 23 rows lose
    // it. It arrives a byte at a time, so the position has to be followed across calls.
    for (char ch : std::string("\x1b[24;80Hx")) user.Shown(static_cast<uint8_t>(ch), screen);
    user.Idle(screen);
    // The second idle would add a second notice if the warning were not held to one.
    user.Idle(screen);
    EXPECT_EQ(user.Notices().size(), c.warned ? 1u : 0u) << c.columns << "x" << c.rows;
  }
}

TEST(ConsoleUserSide, LocaleWarningForAVtUtf8PortOnATerminalThatIsNotUtf8) {
  console::UserSide latin({.utf8_terminal = false});
  latin.Boot(nullptr, 2);
  latin.Boot(nullptr, 2);
  ASSERT_EQ(latin.Notices().size(), 1u) << "once per session, not per boot";
  EXPECT_NE(latin.Notices()[0].find("LANG=C.UTF-8"), std::string::npos);
  console::UserSide utf8({.utf8_terminal = true});
  utf8.Boot(nullptr, 2);
  EXPECT_TRUE(utf8.Notices().empty());
}

}  // namespace
