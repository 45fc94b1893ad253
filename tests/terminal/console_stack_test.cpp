// Two Super I/O ports connected as firmware connects them at boot: each becomes a
// remote console with the options Setup gives it.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "core/device_path_util.h"
#include "terminal/terminal_types.h"
#include "tests/fixture/stack_fixture.h"
#include "include/uefi/terminal_guids.h"

namespace {

const std::string kClearScreen = Esc("[2J") + Esc("[1;1H");

// The two ports differ in terminal type, baud rate and wide mode, so an option applied to the
// wrong port makes a test fail.
class ConsoleStack : public StackTest {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    BuildMachine({Com1(), Com2()});
    setup.ports[0].terminal_type = host::setup_terminal::kVt100Plus;
    setup.ports[0].baud_rate = host::setup_baud::k115200;
    setup.ports[1].terminal_type = host::setup_terminal::kVtUtf8;
    setup.ports[1].baud_rate = host::setup_baud::k57600;
    setup.ports[1].wide_mode = 1;
    // The edits to setup come before this call and the connect after it, because a console takes
    // its options when its port is connected.
    StoreSetup();
    ConnectAll();
  }
};

// The cast itself checks nothing. Type and SubType sit in the header that every node starts with,
// so the caller compares those before it trusts the Guid behind them.
const VENDOR_DEVICE_PATH* LastNodeAsVendor(const EFI_DEVICE_PATH_PROTOCOL* path) {
  return reinterpret_cast<const VENDOR_DEVICE_PATH*>(LastDevicePathNode(path));
}

using ConsoleStackForms = BothForms<ConsoleStack>;
INSTANTIATE_BOTH_FORMS(ConsoleStackForms);

TEST_P(ConsoleStackForms, EveryPortGetsATerminalChildWithItsProtocols) {
  const struct {
    size_t port;
    const EFI_GUID* type_guid;
    uint32_t terminal_type;
  } kPorts[] = {{0, &EFI_VT_100_PLUS_GUID, TerminalTypeVt100Plus}, {1, &EFI_VT_UTF8_GUID, TerminalTypeVtUtf8}};
  for (const auto& row : kPorts) {
    SCOPED_TRACE(testing::Message() << "port " << row.port);
    std::optional<TerminalChild> t = Terminal(row.port);
    ASSERT_TRUE(t.has_value());
    ASSERT_NE(t->path, nullptr);
    EXPECT_NE(t->input, nullptr);
    EXPECT_NE(t->input_ex, nullptr);
    EXPECT_NE(t->key_position, nullptr);
    EXPECT_NE(t->output, nullptr);
    // Exactly these five, installed in this order.
    const std::vector<EFI_GUID> protocols = platform().ProtocolsOn(t->handle);
    const EFI_GUID* kProtocols[] = {&gEfiDevicePathProtocolGuid, &gEfiSimpleTextInProtocolGuid,
                                    &gEfiSimpleTextInputExProtocolGuid, &gKeyPositionInputProtocolGuid,
                                    &gEfiSimpleTextOutProtocolGuid};
    // Stops the test on a different count, which also keeps the index below inside kProtocols.
    ASSERT_EQ(protocols.size(), std::size(kProtocols));
    for (size_t i = 0; i < protocols.size(); i++) {
      EXPECT_EQ(std::memcmp(&protocols[i], kProtocols[i], sizeof(EFI_GUID)), 0) << "protocol " << i;
    }
    EXPECT_EQ(t->Record()->TerminalType, row.terminal_type);

    // The child's path is the serial port's path (the Super I/O device, the UART and
    // its flow control) and the node of the terminal type.
    const EFI_DEVICE_PATH_PROTOCOL* device_path = machine().Port(row.port).SuperIo()->DevicePath();
    // DevicePathSize counts the end node, so it is taken off to leave the part both paths share. A
    // 16-byte device path with its 4-byte end node gives 12; the child's total then adds the end
    // node back once.
    const size_t device_bytes = DevicePathSize(device_path) - END_DEVICE_PATH_LENGTH;
    ASSERT_EQ(DevicePathSize(t->path), device_bytes + sizeof(UART_DEVICE_PATH) +
                                           sizeof(UART_FLOW_CONTROL_DEVICE_PATH) + sizeof(VENDOR_DEVICE_PATH) +
                                           END_DEVICE_PATH_LENGTH);
    EXPECT_EQ(std::memcmp(t->path, device_path, device_bytes), 0);
    // The first node after the shared part starts at device_bytes. A node header is Type, SubType,
    // then a two-byte Length, so + 1 reads the SubType.
    EXPECT_EQ(reinterpret_cast<const UINT8*>(t->path)[device_bytes + 1], MSG_UART_DP);
    const VENDOR_DEVICE_PATH* node = LastNodeAsVendor(t->path);
    EXPECT_EQ(node->Header.Type, MESSAGING_DEVICE_PATH);
    EXPECT_EQ(node->Header.SubType, MSG_VENDOR_DP);
    EXPECT_EQ(std::memcmp(&node->Guid, row.type_guid, sizeof(EFI_GUID)), 0);
  }
}

// The length test must come first: with a text shorter than the tail the unsigned subtraction
// would wrap and compare would throw. An empty tail matches any text.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_P(ConsoleStackForms, EachFarEndSeesTheScreenCleared) {
  platform().AdvanceTime(10'000'000);
  // Before it, the serial driver's probe of the line has sent its four test bytes.
  EXPECT_TRUE(EndsWith(Line(0).ReceivedText(), kClearScreen)) << Line(0).ReceivedText();
  EXPECT_TRUE(EndsWith(Line(1).ReceivedText(), kClearScreen)) << Line(1).ReceivedText();
}

TEST_P(ConsoleStackForms, TextReachesTheFarEndAtThePortsRate) {
  TerminalChild com2 = Terminal(1).value();
  platform().AdvanceTime(10'000'000);
  // Drops the probe bytes and the screen clear that arrived while connecting, so that the line
  // then holds "Hello" and nothing else.
  Line(1).ClearReceived();
  ASSERT_EQ(com2.output->OutputString(com2.output, u"Hello"), EFI_SUCCESS);
  platform().AdvanceTime(10'000'000);

  const std::vector<host::LineByte>& bytes = Line(1).Received();
  ASSERT_EQ(Line(1).ReceivedText(), "Hello");
  EXPECT_EQ(Uart(1).BaudRate(), 57600u);
  // Start bit, eight data bits and one stop bit at 57600 baud.
  const uint64_t kCharNs = 10ull * 1000000000ull / 57600;
  // Starts at 1 because each gap needs the byte before it: five characters give four gaps. A pause
  // between characters fails here just as a wrong rate does.
  for (size_t i = 1; i < bytes.size(); i++) {
    EXPECT_NEAR(static_cast<double>(bytes[i].time_ns - bytes[i - 1].time_ns), static_cast<double>(kCharNs), 100.0)
        << "byte " << i;
  }
  EXPECT_EQ(Uart(0).BaudRate(), 115200u);
}

// The arrow is sent anew for each protocol, since a successful read takes the key away from the
// terminal.
TEST_P(ConsoleStackForms, UpArrowIsReadThroughEveryInputProtocol) {
  TerminalChild com1 = Terminal(0).value();

  Line(0).Send(Esc("[A"));
  std::optional<EFI_INPUT_KEY> key = ReadKey(com1.input);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->ScanCode, SCAN_UP);
  EXPECT_EQ(key->UnicodeChar, 0);

  Line(0).Send(Esc("[A"));
  EFI_KEY_DATA key_data{};
  EFI_STATUS status = EFI_NOT_READY;
  // EFI_NOT_READY means no key yet, so the read is tried up to ten times with the clock moved on
  // after each try. Any other status ends the loop and is judged by the assertion below.
  for (int i = 0; i < 10 && status == EFI_NOT_READY; i++) {
    status = com1.input_ex->ReadKeyStrokeEx(com1.input_ex, &key_data);
    platform().AdvanceTime(10'000'000);
  }
  ASSERT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(key_data.Key.ScanCode, SCAN_UP);

  Line(0).Send(Esc("[A"));
  KEY_POSITION_DATA position{};
  // The read before left EFI_SUCCESS here; without this reset the loop would not run and position
  // would stay zeroed.
  status = EFI_NOT_READY;
  for (int i = 0; i < 10 && status == EFI_NOT_READY; i++) {
    status = com1.key_position->ReadKeyStrokeEx(com1.key_position, &position);
    platform().AdvanceTime(10'000'000);
  }
  ASSERT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(position.Key.ScanCode, SCAN_UP);
  // Position 27 and PS/2 scan code 0x48 are the pair that the captured-key tests expect for Up as
  // well.
  EXPECT_EQ(position.EfiKey, 27u);
  EXPECT_EQ(position.Ps2ScanCode, 0x48);
}

TEST_P(ConsoleStackForms, OnlyTheWidePortOffersThe100By31Mode) {
  TerminalChild com1 = Terminal(0).value();
  TerminalChild com2 = Terminal(1).value();
  UINTN columns = 0;
  UINTN rows = 0;
  EXPECT_EQ(com1.output->QueryMode(com1.output, 2, &columns, &rows), EFI_UNSUPPORTED);
  ASSERT_EQ(com2.output->QueryMode(com2.output, 2, &columns, &rows), EFI_SUCCESS);
  EXPECT_EQ(columns, 100u);
  EXPECT_EQ(rows, 31u);
  // Mode numbers run from 0 to MaxMode - 1: the plain port has mode 0 alone, while on the wide
  // port mode 2 is the last of three.
  EXPECT_EQ(com1.output->Mode->MaxMode, 1);
  EXPECT_EQ(com2.output->Mode->MaxMode, 3);
}

TEST_P(ConsoleStackForms, DisconnectingBothPortsLeavesNothingOfTheImage) {
  // The handles are saved while the children still exist, as the check below needs their old
  // values after the disconnect.
  const std::vector<EFI_HANDLE> children = {Terminal(0)->handle, Terminal(1)->handle};
  ASSERT_EQ(Disconnect(0), EFI_SUCCESS);
  ASSERT_EQ(Disconnect(1), EFI_SUCCESS);

  for (EFI_HANDLE child : children) EXPECT_FALSE(platform().IsHandle(child));
  // The device path protocol is left out of this list because the Super I/O devices keep paths of
  // their own. Serial I/O is added, so the layer under the terminal must be gone too.
  for (const EFI_GUID* guid : {&gEfiSimpleTextInProtocolGuid, &gEfiSimpleTextInputExProtocolGuid,
                               &gKeyPositionInputProtocolGuid, &gEfiSimpleTextOutProtocolGuid,
                               &gEfiSerialIoProtocolGuid}) {
    EXPECT_TRUE(platform().HandlesWith(*guid).empty());
  }
  // An event or a pool block can outlive the handles and protocols checked above, so both are
  // counted separately.
  EXPECT_EQ(platform().LiveEventsSinceEntry(), 0u);
  EXPECT_EQ(platform().LiveBlocksSinceEntry(), 0u);
}

}  // namespace
