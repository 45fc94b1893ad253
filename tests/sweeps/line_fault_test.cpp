// The console on a line that goes wrong while in use: a transmitter that stalls and
// comes back, clear-to-send dropping under hardware flow control, a UART that
// vanishes from the bus (reads 0xFF) and comes back, and a receiver flooded at line
// rate for a minute. No call hangs (each is bounded in virtual time), the port's
// latches stop it and the recovery timer lifts them, and once the line is sound the
// text and keys that follow pass unchanged.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/stack_fixture.h"

namespace {

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kSecond = 1000 * kMs;
// The longest a failing output call may take: ten transmit waits of 0.1 s each are
// the most one terminal write can spend before the port is latched.
constexpr uint64_t kLongestFailingCall = 1100 * kMs;

class LineFaults : public StackTest {
 protected:
  void Start(uint8_t flow_control = host::setup_flow::kNone) {
    BuildMachine({Com1()});
    setup.ports[0].flow_control = flow_control;
    StoreSetup();
    ConnectAll();
    ASSERT_TRUE(Terminal(0).has_value());
    console_ = Terminal(0).value();
    platform().AdvanceTime(10 * kMs);
    Line(0).ClearReceived();
  }

  // OutputString, with the virtual time it took.
  EFI_STATUS Output(const char16_t* text, uint64_t* took_ns = nullptr) {
    const uint64_t before = platform().NowNs();
    const EFI_STATUS status = console_.output->OutputString(console_.output, const_cast<CHAR16*>(text));
    if (took_ns != nullptr) *took_ns = platform().NowNs() - before;
    return status;
  }

  // Every key ready now, as text.
  std::string ReadReady() {
    std::string text;
    EFI_INPUT_KEY key{};
    while (console_.input->ReadKeyStroke(console_.input, &key) == EFI_SUCCESS) {
      text.push_back(static_cast<char>(key.UnicodeChar));
    }
    return text;
  }

  // Once the line is sound again: after the recovery timer had time to lift any
  // latch, text goes out whole and typed keys come back whole.
  void ExpectTheLineRecovers() {
    platform().AdvanceTime(2 * kSecond);
    ReadReady();
    Line(0).ClearReceived();
    EXPECT_EQ(Output(u"back\r\n"), EFI_SUCCESS);
    platform().AdvanceTime(10 * kMs);
    EXPECT_EQ(Line(0).ReceivedText(), "back\r\n");
    Line(0).SendPaced("typed");
    platform().AdvanceTime(10 * kMs);
    EXPECT_EQ(ReadReady(), "typed");
  }

  TerminalChild console_;
};

TEST_F(LineFaults, TransmitterThatStallsAndComesBack) {
  Start();
  Uart(0).SetTransmitterStuck(true);
  for (int call = 0; call < 12; call++) {
    uint64_t took = 0;
    EXPECT_EQ(Output(u"stalled", &took), EFI_DEVICE_ERROR) << call;
    EXPECT_LE(took, kLongestFailingCall) << call;
  }
  uint64_t took = 0;
  EXPECT_EQ(Output(u"latched", &took), EFI_DEVICE_ERROR);
  EXPECT_EQ(took, 0u) << "the latched port refuses at once";
  Uart(0).SetTransmitterStuck(false);
  ExpectTheLineRecovers();
}

TEST_F(LineFaults, ClearToSendDroppingUnderHardwareFlowControl) {
  Start(host::setup_flow::kHardware);
  Line(0).SetCts(false);
  for (int call = 0; call < 3; call++) {
    uint64_t took = 0;
    EXPECT_EQ(Output(u"held", &took), EFI_DEVICE_ERROR) << call;
    EXPECT_LE(took, kLongestFailingCall) << call;
  }
  Line(0).SendPaced("q");
  platform().AdvanceTime(10 * kMs);
  EXPECT_EQ(ReadReady(), "") << "a latched port gives no keys";
  platform().AdvanceTime(3 * kSecond);
  EXPECT_EQ(Line(0).ReceivedText(), "") << "nothing went out without clear-to-send";
  Line(0).SetCts(true);
  ExpectTheLineRecovers();
}

TEST_F(LineFaults, UartThatVanishesAndComesBack) {
  Start();
  platform().Bus().Unmap(&Uart(0));
  for (int call = 0; call < 3; call++) {
    uint64_t took = 0;
    // A floating bus reads as a transmitter always empty: the text goes nowhere.
    Output(u"gone", &took);
    EXPECT_LE(took, kLongestFailingCall) << call;
    const uint64_t before = platform().NowNs();
    EXPECT_EQ(ReadReady(), "") << "no key made up from a floating bus";
    EXPECT_LE(platform().NowNs() - before, kLongestFailingCall) << "reading a bus that floats";
    platform().AdvanceTime(100 * kMs);
  }
  platform().Bus().Map(host::AddressSpace::Io, 0x3F8, 8, &Uart(0));
  ExpectTheLineRecovers();
}

// A minute of bytes back to back at 115200 baud while firmware reads keys every
// 10 ms: the 16-byte FIFO overruns between two reads, and an overrun drains the
// receiver and fails the read, so the flood's bytes are dropped; every key that is
// read is one that was sent, nothing hangs, and the line is clean as soon as the
// flood ends.
TEST_F(LineFaults, ReceiverFloodedAtLineRateForAMinute) {
  Start();
  const uint64_t char_ns = Uart(0).CharTimeNs();
  const size_t flood_bytes = static_cast<size_t>(60 * kSecond / char_ns);
  std::string flood(flood_bytes, '\0');
  for (size_t i = 0; i < flood.size(); i++) flood[i] = static_cast<char>('a' + i % 26);
  Line(0).SendPaced(flood);

  size_t keys = 0;
  const uint64_t end = platform().NowNs() + 60 * kSecond + 10 * kMs;
  while (platform().NowNs() < end) {
    const std::string read = ReadReady();
    for (char c : read) ASSERT_TRUE(c >= 'a' && c <= 'z') << "a key that was never sent: " << int(c);
    keys += read.size();
    platform().AdvanceTime(10 * kMs);
  }
  EXPECT_EQ(Line(0).InFlight(), 0u);
  std::printf("flood: %zu bytes sent in 60 s, %zu keys read\n", flood_bytes, keys);
  ExpectTheLineRecovers();
}

// The same line rate with firmware reading every millisecond, before the FIFO can
// fill: every byte arrives as its key, in order.
TEST_F(LineFaults, LineRateReadFastEnoughLosesNothing) {
  Start();
  const uint64_t char_ns = Uart(0).CharTimeNs();
  std::string sent(static_cast<size_t>(5 * kSecond / char_ns), '\0');
  for (size_t i = 0; i < sent.size(); i++) sent[i] = static_cast<char>('a' + i % 26);
  Line(0).SendPaced(sent);
  std::string read;
  while (Line(0).InFlight() > 0) {
    platform().AdvanceTime(kMs);
    read += ReadReady();
  }
  platform().AdvanceTime(kMs);
  read += ReadReady();
  EXPECT_EQ(read.size(), sent.size());
  EXPECT_TRUE(read == sent) << "the keys differ from the bytes sent";
}

}  // namespace
