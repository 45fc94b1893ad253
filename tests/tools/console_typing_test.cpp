// Keys typed into the console tool (a paste, a burst of arrows) reach the firmware
// whole and in order, while the firmware draws between reading them: the tool's far
// end sends as the bridge does, the firmware reads keys as a menu does (every key
// that is waiting, then a redraw that takes longer on the line than the receive
// FIFO can hold), in both forms of the image and at a fast and a slow line rate;
// and a firmware that only waits polls the port once per byte time by itself.
#include <gtest/gtest.h>

#include <string>

#include "include/uefi/simple_text_in.h"
#include "platform/firmware/setup_variable.h"
#include "tools/console/bridge.h"
#include "tools/console/scripted_port.h"

namespace {

constexpr uint8_t kBaud115200 = host::setup_baud::k115200;
constexpr uint8_t kBaud9600 = host::setup_baud::k9600;

struct TypingCase {
  const char* name;
  size_t bytes;
  uint8_t baud_code;
  bool host_build;
};

void PrintTo(const TypingCase& c, std::ostream* out) { *out << c.name; }

std::string Letters(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

// Waits for keys and answers each batch with a redraw of 40 characters, until the
// wait gives up; returns the characters of the keys in the order they came.
std::string ReadWhileDrawing(console::ScriptedPort& port) {
  KEY_POSITION_INPUT_PROTOCOL* keys = port.Com1().key_position;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = port.Com1().output;
  EFI_BOOT_SERVICES* bs = port.Machine().Platform().BootServices();
  std::string got;
  for (;;) {
    UINTN index = 0;
    if (port.Line().InFlight() == 0 && port.Machine().Machine().Port(0).Uart().ReceiverCount() == 0) {
      // Nothing more to come: take what the terminal still holds, then stop.
      KEY_POSITION_DATA key{};
      while (keys->ReadKeyStrokeEx(keys, &key) == EFI_SUCCESS) got.push_back(static_cast<char>(key.Key.UnicodeChar));
      return got;
    }
    EXPECT_EQ(bs->WaitForEvent(1, &keys->WaitForKeyEx, &index), EFI_SUCCESS);
    KEY_POSITION_DATA key{};
    while (keys->ReadKeyStrokeEx(keys, &key) == EFI_SUCCESS) got.push_back(static_cast<char>(key.Key.UnicodeChar));
    out->OutputString(out, const_cast<CHAR16*>(u"\r[a redraw of forty characters, at least]"));
  }
}

// A VT100 console at the case's rate, in the case's image form.
bool BootAsCase(console::ScriptedPort& port, const TypingCase& c) {
  console::Options options;
  options.terminal_type = host::setup_terminal::kVt100;
  options.baud_code = c.baud_code;
  options.host_build = c.host_build;
  return port.Boot(options);
}

class ConsoleTypingTest : public ::testing::TestWithParam<TypingCase> {};

TEST_P(ConsoleTypingTest, EveryTypedByteArrivesAsAKeyInOrder) {
  const TypingCase& c = GetParam();
  console::ScriptedPort port;
  ASSERT_TRUE(BootAsCase(port, c));
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const std::string typed = Letters(c.bytes);
  {
    console::LineBridge bridge(port.Line(), pipe_fds[0], pipe_fds[1], nullptr);
    // One write, as a paste or `tmux send-keys -l` makes it; the bridge takes it in
    // reads of its own size, as it does when the pacer finds the input readable.
    ASSERT_EQ(write(pipe_fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    for (size_t taken = 0; taken < typed.size(); taken += console::LineBridge::kReadSize) bridge.Pump();
    EXPECT_EQ(ReadWhileDrawing(port), typed);
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, ConsoleTypingTest,
    ::testing::Values(TypingCase{"Host18At115200", 18, kBaud115200, true},
                      TypingCase{"Host100At115200", 100, kBaud115200, true},
                      TypingCase{"Host1000At115200", 1000, kBaud115200, true},
                      TypingCase{"Host18At9600", 18, kBaud9600, true},
                      TypingCase{"Host100At9600", 100, kBaud9600, true},
                      TypingCase{"Host1000At9600", 1000, kBaud9600, true},
                      TypingCase{"Pe18At115200", 18, kBaud115200, false},
                      TypingCase{"Pe1000At115200", 1000, kBaud115200, false},
                      TypingCase{"Pe100At9600", 100, kBaud9600, false}),
    [](const auto& info) { return std::string(info.param.name); });

// While the firmware only waits, the wait itself polls the port at least once per
// byte time: bytes sent at the full line rate without flow control (as a terminal
// program sends on a line without it) all arrive, though the FIFO holds 16.
class ConsoleWaitTest : public ::testing::TestWithParam<TypingCase> {};

TEST_P(ConsoleWaitTest, AWaitPollsOncePerByteTime) {
  const TypingCase& c = GetParam();
  console::ScriptedPort port;
  ASSERT_TRUE(BootAsCase(port, c));
  const std::string typed = Letters(c.bytes);
  port.Line().SendPaced(typed);
  KEY_POSITION_INPUT_PROTOCOL* keys = port.Com1().key_position;
  EFI_BOOT_SERVICES* bs = port.Machine().Platform().BootServices();
  host::Uart16550& uart = port.Machine().Machine().Port(0).Uart();
  std::string got;
  while (got.size() < typed.size() && port.Line().InFlight() + uart.ReceiverCount() > 0) {
    UINTN index = 0;
    ASSERT_EQ(bs->WaitForEvent(1, &keys->WaitForKeyEx, &index), EFI_SUCCESS);
    KEY_POSITION_DATA key{};
    if (keys->ReadKeyStrokeEx(keys, &key) == EFI_SUCCESS) got.push_back(static_cast<char>(key.Key.UnicodeChar));
  }
  KEY_POSITION_DATA key{};
  while (keys->ReadKeyStrokeEx(keys, &key) == EFI_SUCCESS) got.push_back(static_cast<char>(key.Key.UnicodeChar));
  EXPECT_EQ(got, typed);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, ConsoleWaitTest,
    ::testing::Values(TypingCase{"Host1000At115200", 1000, kBaud115200, true},
                      TypingCase{"Host1000At9600", 1000, kBaud9600, true},
                      TypingCase{"Pe1000At115200", 1000, kBaud115200, false},
                      TypingCase{"Pe100At9600", 100, kBaud9600, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
