// Sending a whole buffer through a port that takes it in pieces, or not at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/output/serial_write.h"
#include "tests/fixture/image_fixture.h"
#include "tests/fixture/terminal_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

using Answer = FakeSerialIo::Answer;

// Drives SerialWriteAll against a fake serial port whose answer to each write is scripted, then
// compares the returned status, the bytes that arrived and the number of write calls. Table rows
// feed one parameterised test: the scripted answers are used up first, and the fallback answers
// each call after them. Two separate tests cover a length of zero and the lengths offered from
// call to call.
constexpr char kText[] = "0123456789";
// Leaves out the terminating zero, so 10 bytes are sent and a complete transfer compares equal to
// kText as a string.
constexpr size_t kLength = sizeof(kText) - 1;

std::vector<Answer> Repeat(const Answer& answer, size_t times) { return std::vector<Answer>(times, answer); }

std::vector<Answer> Join(std::vector<std::vector<Answer>> parts) {
  std::vector<Answer> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct WriteCase {
  const char* name;
  std::vector<Answer> script;
  // Given to each call after the script has run out. Left as {}, it accepts all that is offered,
  // which is why AllAtOnce needs one call.
  Answer otherwise;
  EFI_STATUS status;
  std::string written;
  size_t calls;
};

class SerialWriteAllTest : public ImageTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(SerialWriteAllTest, SendsWhatThePortTakes) {
  const WriteCase& c = GetParam();
  FakeSerialIo port;
  port.Script(c.script);
  port.Otherwise(c.otherwise);

  EXPECT_EQ(SerialWriteAll(port.Io(), reinterpret_cast<const UINT8*>(kText), kLength), c.status);

  EXPECT_EQ(port.WrittenText(), c.written);
  EXPECT_EQ(port.WriteCalls(), c.calls);
}

// A timeout is not final, and its count still advances the transfer: in TimeoutsWithPartialCounts
// 3 + 0 + 4 + 1 = 8 bytes go out, and a fifth call takes the last 2. Only calls in a row that take
// nothing count as stalled. With N for MAX_STALLED_WRITES, ProgressRestartsTheCount makes N - 1
// empty calls, one that takes a byte, N - 1 empty ones and a last that takes nine bytes, 2 * N in
// all.
INSTANTIATE_TEST_SUITE_P(
    Ports, SerialWriteAllTest,
    ::testing::Values(
        WriteCase{.name = "AllAtOnce", .script = {}, .otherwise = {}, .status = EFI_SUCCESS, .written = kText,
                  .calls = 1},
        WriteCase{.name = "TimeoutsWithPartialCounts",
                  .script = {{EFI_TIMEOUT, 3}, {EFI_TIMEOUT, 0}, {EFI_SUCCESS, 4}, {EFI_TIMEOUT, 1}}, .otherwise = {},
                  .status = EFI_SUCCESS, .written = kText, .calls = 5},
        WriteCase{.name = "DeviceErrorEndsTheTransfer", .script = {{EFI_SUCCESS, 4}, {EFI_DEVICE_ERROR, 0}},
                  .otherwise = {}, .status = EFI_DEVICE_ERROR, .written = "0123", .calls = 2},
        WriteCase{.name = "OtherErrorsEndItToo", .script = {{EFI_NOT_READY, 2}}, .otherwise = {},
                  .status = EFI_DEVICE_ERROR, .written = "01", .calls = 1},
        WriteCase{.name = "PortThatTakesNothingIsGivenUp", .script = {}, .otherwise = {EFI_SUCCESS, 0},
                  .status = EFI_DEVICE_ERROR, .written = "", .calls = MAX_STALLED_WRITES},
        WriteCase{.name = "TimeoutThatTakesNothingIsGivenUp", .script = {{EFI_TIMEOUT, 2}},
                  .otherwise = {EFI_TIMEOUT, 0}, .status = EFI_DEVICE_ERROR, .written = "01",
                  .calls = 1 + MAX_STALLED_WRITES},
        WriteCase{.name = "ProgressRestartsTheCount",
                  .script = Join({Repeat({EFI_TIMEOUT, 0}, MAX_STALLED_WRITES - 1), {{EFI_TIMEOUT, 1}},
                                  Repeat({EFI_TIMEOUT, 0}, MAX_STALLED_WRITES - 1)}),
                  .otherwise = {}, .status = EFI_SUCCESS, .written = kText, .calls = 2 * MAX_STALLED_WRITES},
        // A port that claims more than it was offered has taken what was left.
        WriteCase{.name = "CountAboveTheOfferEndsTheTransfer", .script = {{EFI_SUCCESS, 2, 1000}}, .otherwise = {},
                  .status = EFI_SUCCESS, .written = "01", .calls = 1}), RowName());

class SerialWriteAllCases : public ImageTest {};

TEST_F(SerialWriteAllCases, NothingToSendCallsNoWrite) {
  FakeSerialIo port;
  EXPECT_EQ(SerialWriteAll(port.Io(), reinterpret_cast<const UINT8*>(kText), 0), EFI_SUCCESS);
  EXPECT_EQ(port.WriteCalls(), 0u);
}

TEST_F(SerialWriteAllCases, EachCallIsOfferedWhatRemains) {
  FakeSerialIo port;
  port.Script({{EFI_TIMEOUT, 3}, {EFI_SUCCESS, 5}});
  SerialWriteAll(port.Io(), reinterpret_cast<const UINT8*>(kText), kLength);
  // 10 - 3 leaves 7 and 7 - 5 leaves 2; the third call gets the fallback answer and finishes.
  EXPECT_EQ(port.Offered(), (std::vector<size_t>{10, 7, 2}));
}

}  // namespace
