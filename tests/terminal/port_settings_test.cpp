// What the Setup variable asks of a port reaches the terminal's record and the UART.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/device_path_util.h"
#include "terminal/input/escape_tables.h"
#include "terminal/port_settings.h"
#include "terminal/terminal_table.h"
#include "terminal/terminal_types.h"
#include "tests/fixture/image_fixture.h"
#include "tests/fixture/stack_fixture.h"
#include "include/uefi/terminal_guids.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

// LCR bits: word length (data bits - 5), extra stop bit, parity enable, even, stick.
constexpr uint8_t kLcr8N1 = 0x03;
// A frame of seven data bits, even parity and two stop bits gives 0x02 | 0x04 | 0x08 | 0x10 =
// 0x1E.
constexpr uint8_t kLcrTwoStop = 0x04;
constexpr uint8_t kLcrParity = 0x08;
constexpr uint8_t kLcrEven = 0x10;

namespace baud = host::setup_baud;
namespace setup_type = host::setup_terminal;
// Codes that Setup does not define: the first past the rate codes, and past the types.
constexpr uint8_t kUndefinedRateCode = 8;
constexpr uint8_t kUndefinedTerminalType = 4;

// One row: `set` changes the options of port 0 before they are stored, and the remaining fields
// are what the started terminal and its UART must then show.
struct OptionCase {
  const char* name;
  std::function<void(host::SetupPort&)> set;
  uint32_t terminal_type;
  const EFI_GUID* type_guid;
  uint16_t divisor;
  uint8_t lcr;
  // Compared as the record holds it, so any nonzero option is expected back as 1.
  uint8_t plain_text;
  uint8_t key_set;
  // True when the record is to start its escape parsing from EscapeRootBasic, false for
  // EscapeRootShort. Only the row that clears escape_keys expects true.
  bool basic_escape_root;
  int max_mode;
};

// What a row does not set keeps the fixture's default, so the first row is the baseline for the
// others. The divisor is 115200 / rate: 9600 gives 12, 19200 gives 6, 38400 gives 3. The rows that
// ask for the default rate expect 1, the divisor of 115200.
const OptionCase kOptionCases[] = {
    {.name = "Defaults", .set = [](host::SetupPort&) {}, .terminal_type = TerminalTypeVt100Plus,
     .type_guid = &EFI_VT_100_PLUS_GUID, .divisor = 1, .lcr = kLcr8N1, .plain_text = 0, .key_set = 1,
     .basic_escape_root = false, .max_mode = 1},
    {.name = "Vt100At9600SevenEvenTwo", .set = [](host::SetupPort& p) {
       p.terminal_type = setup_type::kVt100;
       p.baud_rate = baud::k9600;
       p.data_bits = 7;
       // Even parity needs two LCR bits, parity enable and even select. Odd parity, in the next
       // row, sets the enable bit alone: 0x03 | 0x08 = 0x0B.
       p.parity = EvenParity;
       p.stop_bits = TwoStopBits;
       },
     .terminal_type = TerminalTypeVt100, .type_guid = &EFI_VT_100_GUID, .divisor = 12,
     .lcr = 0x02 | kLcrTwoStop | kLcrParity | kLcrEven, .plain_text = 0, .key_set = 1, .basic_escape_root = false,
     .max_mode = 1},
    {.name = "VtUtf8At19200OddParity", .set = [](host::SetupPort& p) {
       p.terminal_type = setup_type::kVtUtf8;
       p.baud_rate = baud::k19200;
       p.parity = OddParity;
       },
     .terminal_type = TerminalTypeVtUtf8, .type_guid = &EFI_VT_UTF8_GUID, .divisor = 6, .lcr = kLcr8N1 | kLcrParity,
     .plain_text = 0, .key_set = 1, .basic_escape_root = false, .max_mode = 1},
    {.name = "Code5Is38400", .set = [](host::SetupPort& p) { p.baud_rate = baud::k38400; },
     .terminal_type = TerminalTypeVt100Plus, .type_guid = &EFI_VT_100_PLUS_GUID, .divisor = 3, .lcr = kLcr8N1,
     .plain_text = 0, .key_set = 1, .basic_escape_root = false, .max_mode = 1},
    {.name = "Code2AsksForTheDevicesDefaultRate", .set = [](host::SetupPort& p) { p.baud_rate = baud::kDefault2; },
     .terminal_type = TerminalTypeVt100Plus, .type_guid = &EFI_VT_100_PLUS_GUID, .divisor = 1, .lcr = kLcr8N1,
     .plain_text = 0, .key_set = 1, .basic_escape_root = false, .max_mode = 1},
    {.name = "UndefinedRateCodeAsksForTheDefaultRate",
     .set = [](host::SetupPort& p) { p.baud_rate = kUndefinedRateCode; }, .terminal_type = TerminalTypeVt100Plus,
     .type_guid = &EFI_VT_100_PLUS_GUID, .divisor = 1, .lcr = kLcr8N1, .plain_text = 0, .key_set = 1,
     .basic_escape_root = false, .max_mode = 1},
    {.name = "RateCode255", .set = [](host::SetupPort& p) { p.baud_rate = 255; },
     .terminal_type = TerminalTypeVt100Plus, .type_guid = &EFI_VT_100_PLUS_GUID, .divisor = 1, .lcr = kLcr8N1,
     .plain_text = 0, .key_set = 1, .basic_escape_root = false, .max_mode = 1},
    {.name = "PcAnsiPlainTextWide", .set = [](host::SetupPort& p) {
       p.terminal_type = setup_type::kPcAnsi;
       // Neither 0 nor 1, to show that the record keeps a yes-or-no value and not the option's
       // byte.
       p.plain_text = 5;
       // Wide mode raises the expected MaxMode from 1 to 3.
       p.wide_mode = 1;
       },
     .terminal_type = TerminalTypePcAnsi, .type_guid = &EFI_PC_ANSI_GUID, .divisor = 1, .lcr = kLcr8N1,
     .plain_text = 1, .key_set = 1, .basic_escape_root = false, .max_mode = 3},
    {.name = "UndefinedTerminalTypeIsDrivenAsVt100",
     .set = [](host::SetupPort& p) { p.terminal_type = kUndefinedTerminalType; }, .terminal_type = TerminalTypeVt100,
     .type_guid = &EFI_VT_100_GUID, .divisor = 1, .lcr = kLcr8N1, .plain_text = 0, .key_set = 1,
     .basic_escape_root = false, .max_mode = 1},
    {.name = "TerminalType255", .set = [](host::SetupPort& p) { p.terminal_type = 255; },
     .terminal_type = TerminalTypeVt100, .type_guid = &EFI_VT_100_GUID, .divisor = 1, .lcr = kLcr8N1,
     .plain_text = 0, .key_set = 1, .basic_escape_root = false, .max_mode = 1},
    {.name = "NoSingleCharacterEscapeKeys", .set = [](host::SetupPort& p) { p.escape_keys = 0; },
     .terminal_type = TerminalTypeVt100Plus, .type_guid = &EFI_VT_100_PLUS_GUID, .divisor = 1, .lcr = kLcr8N1,
     .plain_text = 0, .key_set = 1, .basic_escape_root = true, .max_mode = 1},
    {.name = "KeySetTakenAsItIs", .set = [](host::SetupPort& p) { p.key_set = 0x21; },
     .terminal_type = TerminalTypeVt100Plus, .type_guid = &EFI_VT_100_PLUS_GUID, .divisor = 1, .lcr = kLcr8N1,
     .plain_text = 0, .key_set = 0x21, .basic_escape_root = false, .max_mode = 1},
};

class PortOptions : public StackTest, public testing::WithParamInterface<OptionCase> {};

// Runs one row from the stored option to the hardware. The option has to be changed before
// StoreSetup and stored before ConnectAll, because the driver reads the variable while it starts
// the port.
TEST_P(PortOptions, ReachTheRecordTheDevicePathAndTheUart) {
  const OptionCase& c = GetParam();
  BuildMachine({Com1()});
  c.set(setup.ports[0]);
  StoreSetup();
  ConnectAll();

  std::optional<TerminalChild> t = Terminal(0);
  // An assertion and not an expectation, since everything below reads through the terminal.
  ASSERT_TRUE(t.has_value());
  const TERMINAL_DEVICE* record = t->Record();
  // Type codes 4 and 255 must come out as VT100, not as the VT100+ of an untouched port, so
  // falling back to the default type would fail here.
  EXPECT_EQ(record->TerminalType, c.terminal_type);
  EXPECT_EQ(record->PlainTextOutput, c.plain_text);
  EXPECT_EQ(record->KeySet, c.key_set);
  EXPECT_EQ(record->EscapeRoot, c.basic_escape_root ? EscapeRootBasic : EscapeRootShort);
  EXPECT_EQ(record->SimpleTextOutputMode.MaxMode, c.max_mode);
  EXPECT_EQ(record->ToggleState, EFI_TOGGLE_STATE_VALID);
  EXPECT_EQ(record->SimpleTextOutputMode.Attribute, 0x0F);
  EXPECT_TRUE(record->SimpleTextOutputMode.CursorVisible);

  // The terminal type is the last node before the end of the child's path. It is a vendor node, so
  // its GUID alone tells the types apart.
  const auto* node = reinterpret_cast<const VENDOR_DEVICE_PATH*>(LastDevicePathNode(t->path));
  EXPECT_EQ(std::memcmp(&node->Guid, c.type_guid, sizeof(EFI_GUID)), 0);

  EXPECT_EQ(Uart(0).Divisor(), c.divisor);
  EXPECT_EQ(Uart(0).Lcr(), c.lcr);
  EXPECT_EQ(Uart(0).FifoDepth(), 16u);
  // The depth the serial driver reports to the terminal must agree with the FIFO the UART really
  // has, checked on the line above.
  EXPECT_EQ(record->SerialIo->Mode->ReceiveFifoDepth, 16u);
}

INSTANTIATE_TEST_SUITE_P(Setup, PortOptions, testing::ValuesIn(kOptionCases), RowName());

class PortFlowControl : public StackTest {
 protected:
  // Brings up COM1 with the given flow-control code. The code must be in the variable before the
  // connect, as the line is set up during the start.
  void StartWithFlow(uint8_t flow) {
    BuildMachine({Com1()});
    setup.ports[0].flow_control = flow;
    StoreSetup();
    ConnectAll();
  }
  // Looks the protocol up on the serial driver's child handle, not through the terminal's record,
  // so the tests see the mode as the serial driver publishes it.
  EFI_SERIAL_IO_PROTOCOL* SerialIo() {
    return static_cast<EFI_SERIAL_IO_PROTOCOL*>(platform().InterfaceOn(SerialChild(0), gEfiSerialIoProtocolGuid));
  }
};

using PortFlowControlForms = BothForms<PortFlowControl>;
INSTANTIATE_BOTH_FORMS(PortFlowControlForms);

TEST_P(PortFlowControlForms, OneTurnsOnHardwareFlowControl) {
  StartWithFlow(host::setup_flow::kHardware);
  ASSERT_TRUE(Terminal(0).has_value());
  // Masked to the one bit, because the other control bits may change with the state of the line.
  EXPECT_EQ(SerialIo()->Mode->ControlMask & EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE,
            EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE);
}

TEST_P(PortFlowControlForms, OtherValuesLeaveItOff) {
  StartWithFlow(3);  // a code that names no flow control
  ASSERT_TRUE(Terminal(0).has_value());
  EXPECT_EQ(SerialIo()->Mode->ControlMask & EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE, 0u);
}

// A line setting that the serial driver refuses (the control bit that flow-control
// value 2 asks for, or a word length the UART cannot do): the terminal that was
// already installed is taken down again and the port let go.
struct RefusedLineCase {
  const char* name;
  // Changes a single option to a value the serial driver turns down; all else stays valid, so the
  // refusal can have no other cause.
  std::function<void(host::SetupPort&)> set;
};

const RefusedLineCase kRefusedLineCases[] = {
    {"FlowControlTwoRefusedBySetControl", [](host::SetupPort& p) { p.flow_control = host::setup_flow::kControlBit; }},
    {"NineDataBitsRefusedBySetAttributes", [](host::SetupPort& p) { p.data_bits = 9; }},
};

class RefusedLine : public StackTest, public testing::WithParamInterface<RefusedLineCase> {};

// Connects the serial driver first and the terminal driver separately, so that what the failed
// start leaves behind can be measured against a port that is up but has no terminal.
TEST_P(RefusedLine, MakesTheStartFailAndReleasesThePort) {
  BuildMachine({Com1()});
  GetParam().set(setup.ports[0]);
  StoreSetup();
  EFI_HANDLE serial = ConnectSerialOnly(0);
  // Counted after the serial driver is up; otherwise its own events and blocks would look like
  // leftovers of the terminal.
  const size_t events = platform().LiveEventsSinceEntry();
  const size_t blocks = platform().LiveBlocksSinceEntry();
  // ConnectController answers EFI_NOT_FOUND when no driver starts on the controller and does not
  // pass on the driver's error. The direct call to Start at the end shows that error.
  EXPECT_EQ(bs()->ConnectController(serial, nullptr, nullptr, FALSE), EFI_NOT_FOUND);

  EXPECT_FALSE(Terminal(0).has_value());
  EXPECT_TRUE(platform().HandlesWith(gEfiSimpleTextOutProtocolGuid).empty());
  EXPECT_TRUE(platform().OpensOf(SerialChild(0), gEfiSerialIoProtocolGuid).empty());
  EXPECT_EQ(platform().LiveEventsSinceEntry(), events);
  EXPECT_EQ(platform().LiveBlocksSinceEntry(), blocks) << "the record and its device path are freed";
  EXPECT_EQ(TerminalBinding()->Start(TerminalBinding(), serial, nullptr), EFI_DEVICE_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Setup, RefusedLine, testing::ValuesIn(kRefusedLineCases), RowName());

// Every reader takes the whole variable afresh; a failed read leaves the copy alone.
TEST_F(ImageTest, SetupCopyHoldsWhatTheLastSuccessfulReadBrought) {
  host::SetupVariable setup;
  constexpr uint8_t kFiller = host::SetupVariable::kFiller;

  // Fills the copy to its last byte, so index 519 must hold the filler.
  setup.size = SETUP_COPY_SIZE;
  setup.Store(platform().Variables());
  ASSERT_EQ(ReadSetupVariable(), EFI_SUCCESS) << "520 bytes fit";
  EXPECT_EQ(SetupCopy[SETUP_COPY_SIZE - 1], kFiller);
  EXPECT_EQ(SetupCopy[SETUP_PORT_REDIRECTION], 1);

  // The size equals the field's offset, so the variable ends one byte before it. The read still
  // succeeds, and the field must be 0 where the longer read had left 1.
  setup.size = SETUP_PORT_REDIRECTION;
  setup.Store(platform().Variables());
  ASSERT_EQ(ReadSetupVariable(), EFI_SUCCESS);
  EXPECT_EQ(SetupCopy[0], kFiller);
  EXPECT_EQ(SetupCopy[SETUP_PORT_REDIRECTION], 0) << "nothing of the longer read stays behind a short one";
  EXPECT_EQ(SetupCopy[SETUP_COPY_SIZE - 1], 0);

  setup.size = SETUP_COPY_SIZE + 1;
  // A value that neither earlier read brought: if any of the refused variable reached the copy,
  // this byte would be 7 and not 0.
  setup.ports[0].redirection = 7;
  setup.Store(platform().Variables());
  EXPECT_TRUE(EFI_ERROR(ReadSetupVariable())) << "521 bytes do not fit";
  EXPECT_EQ(SetupCopy[0], kFiller);
  EXPECT_EQ(SetupCopy[SETUP_PORT_REDIRECTION], 0);
}

class PortSerialSettingsTest : public ImageTest {};

// The line settings of a port whose Setup variable cannot be read.
TEST_F(PortSerialSettingsTest, WithoutSetupTheLineIs115200EightNoneOne) {
  // Starts zeroed. The expected rate, data bits, parity and stop bits are all nonzero, so the call
  // must have written them.
  TERMINAL_PORT_SETTINGS settings{};
  GetPortSerialSettings(0, &settings);
  EXPECT_EQ(settings.BaudRate, 115200u);
  EXPECT_EQ(settings.DataBits, 8);
  EXPECT_EQ(settings.Parity, static_cast<uint32_t>(NoParity));
  EXPECT_EQ(settings.StopBits, static_cast<uint32_t>(OneStopBit));
  EXPECT_EQ(settings.Control, 0u);
}

// Codes 0 to 2 hold 0, which SetAttributes takes as a request for the device's default rate. Code
// 3 is 9600 and code 7, the last, is 115200.
TEST_F(PortSerialSettingsTest, BaudRateTableHoldsTheCodesInOrder) {
  const UINT64 kRates[] = {0, 0, 0, 9600, 19200, 38400, 57600, 115200};
  // Must stop the test on a mismatch, or the loop could run past the end of the shorter table.
  ASSERT_EQ(sizeof(BaudRateTable), sizeof(kRates));
  for (size_t code = 0; code < BAUD_RATE_CODES; code++) EXPECT_EQ(BaudRateTable[code], kRates[code]) << code;
}

// Start refuses ports 0 to 3 when the variable cannot be read; the debugger's port
// needs no settings.
struct UnreadableCase {
  const char* name;
  // Unlike the `set` of the other tables, this also stores the variable itself, since one case
  // needs it absent and another has to break the read after storing.
  std::function<void(host::Platform&, host::SetupVariable&)> arrange;
};

const UnreadableCase kUnreadableCases[] = {
    {"Missing", [](host::Platform&, host::SetupVariable&) {}},
    {"LargerThanTheBuffer",
     [](host::Platform& p, host::SetupVariable& s) {
       s.size = SETUP_COPY_SIZE + 1;
       s.Store(p.Variables());
     }},
    {"ReadFails",
     [](host::Platform& p, host::SetupVariable& s) {
       // Stored first, so that the read fails on a variable that exists. The fault is permanent
       // because each start reads the variable again, and a single fault would spare the second
       // port.
       s.Store(p.Variables());
       p.FailGetVariable(u"Setup", host::FaultMode::Always);
     }},
    // Bytes behind a short variable read as 0, so its ports are not redirected.
    {"TooShortForTheRedirectionField",
     [](host::Platform& p, host::SetupVariable& s) {
       // Here the read itself succeeds; the ports are refused by their zero redirection byte.
       s.size = SETUP_PORT_REDIRECTION;
       s.Store(p.Variables());
     }},
};

class UnreadableSetup : public StackTest, public testing::WithParamInterface<UnreadableCase> {};

// The debugger's port is connected in the same run, which shows that the refusals come from the
// settings and not from a driver that cannot start at all.
TEST_P(UnreadableSetup, RefusesSuperIoPortsButNotTheDebuggersPort) {
  BuildMachine({Com1(), Com2()});
  InstallDebuggerPort();
  GetParam().arrange(platform(), setup);
  ConnectAll();
  EXPECT_EQ(ConnectDebuggerPort(), EFI_SUCCESS);

  EXPECT_FALSE(Terminal(0).has_value());
  EXPECT_FALSE(Terminal(1).has_value());
  EXPECT_TRUE(TerminalOn(debugger().Handle()).has_value());
  // Exactly one text output: the debugger's terminal, and nothing half installed on COM1 or COM2.
  EXPECT_EQ(platform().HandlesWith(gEfiSimpleTextOutProtocolGuid).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Setup, UnreadableSetup, testing::ValuesIn(kUnreadableCases), RowName());

TEST_F(StackTest, RedirectionOffRefusesOnlyThatPort) {
  BuildMachine({Com1(), Com2()});
  setup.ports[1].redirection = 0;
  StoreSetup();
  ConnectAll();
  EXPECT_TRUE(Terminal(0).has_value());
  EXPECT_FALSE(Terminal(1).has_value());
  EXPECT_TRUE(platform().OpensOf(SerialChild(1), gEfiSerialIoProtocolGuid).empty());
  // The refused slot went through the serial console table step all the same.
  EXPECT_EQ(PortSlotCount, 2);
  // Entry 1 holds slot 1, so the slot was listed before the redirection option refused the port.
  EXPECT_EQ(PortSlotList[1], 1);
  // A second start of the refused port fails again and finds its slot listed already, so the count
  // stays at 2 and does not grow to 3.
  EXPECT_EQ(TerminalBinding()->Start(TerminalBinding(), SerialChild(1), nullptr), EFI_DEVICE_ERROR);
  EXPECT_EQ(PortSlotCount, 2) << "listed once";
}

// A debug agent's port starts as a PC-ANSI terminal with the fixed defaults and
// keeps the line settings the agent gave it.
TEST_F(StackTest, DebuggersPortTakesTheDefaultsAndKeepsItsLine) {
  // The variable stored next is readable and its ports default to VT100+, so the PC-ANSI type
  // expected below cannot have come from it.
  InstallDebuggerPort();
  StoreSetup();
  ASSERT_EQ(ConnectDebuggerPort(), EFI_SUCCESS);
  std::optional<TerminalChild> t = TerminalOn(debugger().Handle());
  ASSERT_TRUE(t.has_value());
  const TERMINAL_DEVICE* record = t->Record();
  EXPECT_EQ(record->TerminalType, TerminalTypePcAnsi);
  EXPECT_EQ(record->SimpleTextOutputMode.MaxMode, 1);
  EXPECT_EQ(record->KeySet, 1);
  EXPECT_EQ(record->EscapeRoot, EscapeRootShort);
  EXPECT_EQ(record->PlainTextOutput, 0);
  // With no SetAttributes and no SetControl call, the agent's rate, framing and control bits stay
  // as they were.
  EXPECT_EQ(debugger().SetAttributesCalls(), 0u);
  EXPECT_EQ(debugger().SetControlCalls(), 0u);
  // The whole output of a start: clear the screen, then put the cursor at row 1, column 1. A byte
  // more or less fails the comparison.
  EXPECT_EQ(debugger().Sent(), Esc("[2J") + Esc("[1;1H"));
}

}  // namespace
