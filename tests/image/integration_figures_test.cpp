// The figures a platform team plans with (docs/integration.md), measured on the
// host platform in virtual time and printed as "[ figure ] what: value" lines:
// which TPL each member and notification runs at and raises to, and for how long it
// holds TPL_NOTIFY (at 115200 and 9600 baud, on a stalled port); the Stall time of
// the drivers' Start on each port; and the pool memory the image keeps, by memory
// type. Each test also checks the bounds the guide gives, so that the guide stays
// true. Print them with
//   build/host/tests/image/image_tests --gtest_filter='IntegrationFigures*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "serial/serial_port_device.h"
#include "terminal/terminal_device.h"
#include "tests/fixture/stack_fixture.h"

namespace {

constexpr uint64_t kNsPerUs = 1000;
constexpr uint64_t kNsPerMs = 1000 * kNsPerUs;
constexpr UINTN kColumns = 80;
constexpr UINTN kRows = 25;

// What one call did to the TPL, in virtual time (which only Stall moves on).
struct Hold {
  uint64_t elapsed_ns = 0;   // the whole call
  uint64_t longest_ns = 0;   // the longest span between a RaiseTPL and its RestoreTPL
  EFI_TPL highest = 0;       // the highest TPL the image raised to (0: none)
  size_t raises = 0;
};

// Watches RaiseTPL and RestoreTPL through the boot-services table the image calls,
// and AllocatePool for the blocks a call takes.
class TplWatch {
 public:
  explicit TplWatch(host::Platform& platform) : platform_(platform), bs_(platform.BootServices()) {
    current_ = this;
    raise_ = bs_->RaiseTPL;
    restore_ = bs_->RestoreTPL;
    allocate_ = bs_->AllocatePool;
    bs_->RaiseTPL = Raise;
    bs_->RestoreTPL = Restore;
    bs_->AllocatePool = Allocate;
  }
  ~TplWatch() {
    bs_->RaiseTPL = raise_;
    bs_->RestoreTPL = restore_;
    bs_->AllocatePool = allocate_;
    current_ = nullptr;
  }

  Hold Measure(const std::function<void()>& call) {
    hold_ = Hold{};
    largest_block_ = 0;
    const uint64_t start = platform_.NowNs();
    call();
    hold_.elapsed_ns = platform_.NowNs() - start;
    return hold_;
  }
  size_t LargestBlock() const { return largest_block_; }

 private:
  static EFI_TPL EFIAPI Raise(EFI_TPL tpl) {
    TplWatch& w = *current_;
    w.open_.push_back(w.platform_.NowNs());
    w.hold_.highest = std::max(w.hold_.highest, tpl);
    ++w.hold_.raises;
    return w.raise_(tpl);
  }
  static VOID EFIAPI Restore(EFI_TPL tpl) {
    TplWatch& w = *current_;
    if (!w.open_.empty()) {
      w.hold_.longest_ns = std::max(w.hold_.longest_ns, w.platform_.NowNs() - w.open_.back());
      w.open_.pop_back();
    }
    w.restore_(tpl);
  }
  static EFI_STATUS EFIAPI Allocate(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
    TplWatch& w = *current_;
    w.largest_block_ = std::max(w.largest_block_, static_cast<size_t>(size));
    return w.allocate_(type, size, buffer);
  }

  static inline TplWatch* current_ = nullptr;
  host::Platform& platform_;
  EFI_BOOT_SERVICES* bs_;
  decltype(EFI_BOOT_SERVICES::RaiseTPL) raise_;
  decltype(EFI_BOOT_SERVICES::RestoreTPL) restore_;
  decltype(EFI_BOOT_SERVICES::AllocatePool) allocate_;
  std::vector<uint64_t> open_;
  Hold hold_;
  size_t largest_block_ = 0;
};

EFI_STATUS EFIAPI IgnoreKey(EFI_KEY_DATA*) { return EFI_SUCCESS; }

std::string Ms(uint64_t ns) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f ms", static_cast<double>(ns) / kNsPerMs);
  return text;
}

std::string TplName(EFI_TPL tpl) {
  switch (tpl) {
    case 0: return "none";
    case TPL_APPLICATION: return "TPL_APPLICATION";
    case TPL_CALLBACK: return "TPL_CALLBACK";
    case TPL_NOTIFY: return "TPL_NOTIFY";
    case TPL_HIGH_LEVEL: return "TPL_HIGH_LEVEL";
  }
  return std::to_string(tpl);
}

void Figure(const std::string& what, const std::string& value) {
  std::printf("[ figure   ] %s: %s\n", what.c_str(), value.c_str());
}
void Figure(const std::string& what, const Hold& hold) {
  Figure(what, "raises to " + TplName(hold.highest) + ", holds it " + Ms(hold.longest_ns) + ", call takes " +
                   Ms(hold.elapsed_ns));
}

// The line conditions a port is measured under.
struct LineCase {
  const char* name;
  uint8_t baud_code;  // Setup's code
  bool stuck_transmitter = false;
  bool cts_lost = false;  // with hardware flow control on
};
const LineCase kLines[] = {
    {"115200 baud", host::setup_baud::k115200},
    {"9600 baud", host::setup_baud::k9600},
    {"stalled transmitter", host::setup_baud::k115200, true},
    {"clear-to-send lost, flow control on", host::setup_baud::k115200, false, true},
};

class IntegrationFigures : public StackTest {
 protected:
  // One Super I/O port with a terminal, the line as the case says.
  TerminalChild StartConsole(const LineCase& line) {
    BuildMachine({Com1()});
    setup.ports[0].baud_rate = line.baud_code;
    setup.ports[0].flow_control = line.cts_lost ? host::setup_flow::kHardware : host::setup_flow::kNone;
    StoreSetup();
    ConnectAll();
    std::optional<TerminalChild> t = Terminal(0);
    EXPECT_TRUE(t.has_value());
    LetUartSend(0, 64);
    Line(0).ClearReceived();
    if (line.stuck_transmitter) Uart(0).SetTransmitterStuck(true);
    if (line.cts_lost) Line(0).SetCts(false);
    return t.value_or(TerminalChild{});
  }

  // A full screen of text, row by row, the last row without a line break.
  static EFI_STATUS WriteScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out) {
    EFI_STATUS status = EFI_SUCCESS;
    for (UINTN row = 0; row < kRows; ++row) {
      std::u16string text(kColumns, static_cast<char16_t>(u'A' + row % 26));
      if (row + 1 < kRows) text += u"\r\n";
      status = out->OutputString(out, const_cast<CHAR16*>(text.c_str()));
    }
    return status;
  }
};

TEST_F(IntegrationFigures, OutputMembersHoldTplNotifyOnlyForTheirOwnBytes) {
  for (const LineCase& line : kLines) {
    SCOPED_TRACE(line.name);
    RebootStack();
    ASSERT_EQ(EntryStatus(), EFI_SUCCESS);
    TerminalChild t = StartConsole(line);
    ASSERT_NE(t.output, nullptr);
    TplWatch watch(platform());
    const std::string at = std::string(", ") + line.name;

    // Serial I/O runs at its caller's TPL and raises nothing; first on the port, so
    // that a dead line's first wait is the one measured.
    EFI_SERIAL_IO_PROTOCOL* io = SerialIoOf(0);
    UINTN size = 1;
    char byte = 'x';
    Hold write = watch.Measure([&] { io->Write(io, &size, &byte); });
    Figure("Serial I/O Write of one byte" + at, write);
    EXPECT_EQ(write.highest, 0u);
    Hold clear = watch.Measure([&] { t.output->ClearScreen(t.output); });
    Figure("ClearScreen" + at, clear);
    Hold cursor = watch.Measure([&] { t.output->SetCursorPosition(t.output, 10, 10); });
    Figure("SetCursorPosition" + at, cursor);
    Hold screen = watch.Measure([&] { WriteScreen(t.output); });
    Figure("OutputString, a full screen of 25 rows of 80" + at, screen);
    std::u16string page;
    for (UINTN row = 0; row < kRows; ++row) page += std::u16string(kColumns, u'#') + (row + 1 < kRows ? u"\r\n" : u"");
    Hold one_string = watch.Measure([&] { t.output->OutputString(t.output, const_cast<CHAR16*>(page.c_str())); });
    Figure("OutputString, a full screen in one string" + at, one_string);
    Hold attribute = watch.Measure([&] { t.output->SetAttribute(t.output, 0x1E); });
    Figure("SetAttribute" + at, attribute);
    Hold mode = watch.Measure([&] { t.output->SetMode(t.output, 0); });
    Figure("SetMode" + at, mode);
    Hold reset = watch.Measure([&] { t.output->Reset(t.output, FALSE); });
    Figure("Reset (output)" + at, reset);
    Hold cursor_on = watch.Measure([&] { t.output->EnableCursor(t.output, TRUE); });
    Figure("EnableCursor" + at, cursor_on);
    UINTN columns = 0, rows = 0;
    Hold query = watch.Measure([&] {
      t.output->QueryMode(t.output, 0, &columns, &rows);
      t.output->TestString(t.output, const_cast<CHAR16*>(u"abc"));
    });
    Figure("QueryMode and TestString" + at, query);
    EXPECT_EQ(query.elapsed_ns, 0u);

    for (const Hold& hold : {clear, cursor, screen, one_string, attribute, mode, reset, cursor_on, query}) {
      EXPECT_LE(hold.highest, static_cast<EFI_TPL>(TPL_NOTIFY)) << "the image raises no higher than TPL_NOTIFY";
    }
    if (!line.stuck_transmitter && !line.cts_lost && line.baud_code == host::setup_baud::k115200) {
      EXPECT_LT(clear.longest_ns, 5 * kNsPerMs);
      EXPECT_LT(cursor.longest_ns, 5 * kNsPerMs);
    }
    // A dead line costs each member a bounded wait, not the boot.
    EXPECT_LT(clear.elapsed_ns, 2000 * kNsPerMs);
    LetUartSend(0, 64);
    TakeDownMachine();
  }
}

TEST_F(IntegrationFigures, InputMembersAndNotificationsHoldTplNotifyBriefly) {
  for (const LineCase& line : {kLines[0], kLines[1]}) {
    SCOPED_TRACE(line.name);
    RebootStack();
    ASSERT_EQ(EntryStatus(), EFI_SUCCESS);
    TerminalChild t = StartConsole(line);
    ASSERT_NE(t.input, nullptr);
    const std::string at = std::string(", ") + line.name;
    TplWatch watch(platform());

    // Sixteen keys waiting in the receive FIFO; one read decodes them all.
    Line(0).Send("abcdefghijklmnop");
    platform().AdvanceTime(20 * kNsPerMs);
    EFI_INPUT_KEY key{};
    Hold read = watch.Measure([&] { t.input->ReadKeyStroke(t.input, &key); });
    Figure("ReadKeyStroke with 16 bytes waiting" + at, read);
    Hold reset = watch.Measure([&] { t.input->Reset(t.input, FALSE); });
    Figure("Reset (input)" + at, reset);

    Line(0).Send("q");
    platform().AdvanceTime(5 * kNsPerMs);
    Hold wait = watch.Measure([&] { bs()->CheckEvent(t.input->WaitForKey); });
    Figure("WaitForKey notification (CheckEvent)" + at, wait);

    EFI_KEY_DATA want{};
    want.Key.UnicodeChar = u'z';
    EFI_HANDLE registration = nullptr;
    Hold reg = watch.Measure([&] {
      t.input_ex->RegisterKeyNotify(t.input_ex, &want, IgnoreKey,
                                    &registration);
    });
    Figure("RegisterKeyNotify" + at, reg);
    Line(0).Send("z");
    Hold timer = watch.Measure([&] { platform().AdvanceTime(60 * kNsPerMs); });
    Figure("KeyNotifyTimer notification with one registration, 60 ms in which a key arrives" + at, timer);
    EXPECT_EQ(timer.highest, static_cast<EFI_TPL>(TPL_NOTIFY));
    Hold unreg = watch.Measure([&] { t.input_ex->UnregisterKeyNotify(t.input_ex, registration); });
    Figure("UnregisterKeyNotify" + at, unreg);

    // Ctrl-R repaints every terminal from the shadow screen, inside the read.
    WriteScreen(t.output);
    LetUartSend(0, 4000);
    while (t.input->ReadKeyStroke(t.input, &key) == EFI_SUCCESS) {
    }  // the keys typed above are read first
    Line(0).Send("\x12");
    platform().AdvanceTime(5 * kNsPerMs);
    Hold repaint = watch.Measure([&] { t.input->ReadKeyStroke(t.input, &key); });
    Figure("ReadKeyStroke that reads Ctrl-R: repaint of a full screen" + at, repaint);

    for (const Hold& hold : {read, reset, wait, reg, unreg}) {
      EXPECT_EQ(hold.highest, static_cast<EFI_TPL>(TPL_NOTIFY));
      EXPECT_LT(hold.longest_ns, 1 * kNsPerMs) << "input work takes no Stall";
    }
    EXPECT_EQ(repaint.highest, static_cast<EFI_TPL>(TPL_NOTIFY));
    EXPECT_GT(repaint.longest_ns, 0u) << "the repaint sends a screen at TPL_NOTIFY";
    TakeDownMachine();
  }
}

// What connecting one port costs the boot: the Stall time of each driver's Start.
TEST_F(IntegrationFigures, StartStallsPerPort) {
  BuildMachine({Com1(), Com2()});
  StoreSetup();
  TplWatch watch(platform());
  for (size_t port = 0; port < 2; ++port) {
    SCOPED_TRACE(port);
    EFI_HANDLE serial = nullptr;
    Hold serial_start = watch.Measure([&] { serial = ConnectSerialOnly(port); });
    ASSERT_NE(serial, nullptr);
    Hold terminal_start =
        watch.Measure([&] { EXPECT_EQ(bs()->ConnectController(serial, nullptr, nullptr, TRUE), EFI_SUCCESS); });
    ASSERT_TRUE(Terminal(port).has_value());
    Figure("Serial driver Start, COM" + std::to_string(port + 1), Ms(serial_start.elapsed_ns) + " of Stall");
    Figure("Terminal driver Start (probe, line settings, clear), COM" + std::to_string(port + 1),
           Ms(terminal_start.elapsed_ns) + " of Stall, raises to " + TplName(terminal_start.highest) + " for " +
               Ms(terminal_start.longest_ns));
    EXPECT_LT(serial_start.elapsed_ns + terminal_start.elapsed_ns, 100 * kNsPerMs);
  }
}

// What the far end of a line sees while a terminal starts on it: the probe's bytes,
// then the clearing of the screen.
TEST_F(IntegrationFigures, BytesATerminalStartSends) {
  BuildMachine({Com1()});
  StoreSetup();
  ConnectAll();
  ASSERT_TRUE(Terminal(0).has_value());
  LetUartSend(0, 64);
  std::string shown;
  for (const host::LineByte& b : Line(0).Received()) {
    char hex[8];
    std::snprintf(hex, sizeof(hex), "%s%02X", shown.empty() ? "" : " ", b.value);
    shown += hex;
  }
  Figure("Bytes a terminal start sends on its line", shown);
  EXPECT_EQ(shown.substr(0, 11), "80 08 20 08");
}

// The SPCR table added when the ACPI support protocol comes after the port started.
TEST_F(IntegrationFigures, AcpiSupportNotification) {
  BuildMachine({Com1()});
  setup.spcr.enable = 1;
  StoreSetup();
  ConnectAll();
  ASSERT_TRUE(Terminal(0).has_value());
  TplWatch watch(platform());
  Hold notify = watch.Measure([&] { InstallAcpiSupport(); });
  Figure("ACPI support installed: the notification that adds the SPCR table", notify);
  EXPECT_EQ(notify.elapsed_ns, 0u);
  Figure("Largest block the SPCR step takes while it runs", std::to_string(watch.LargestBlock()) + " bytes");
}

// Pool the image keeps, by memory type: after the entry, per connected port, per
// key registration; and the largest block a call takes for the time it runs.
TEST_F(IntegrationFigures, PoolByMemoryType) {
  auto by_type = [](const std::vector<host::PoolBlock>& blocks) {
    std::map<EFI_MEMORY_TYPE, std::pair<size_t, size_t>> sums;  // blocks, bytes
    for (const host::PoolBlock& b : blocks) {
      ++sums[b.type].first;
      sums[b.type].second += b.size;
    }
    std::string text;
    for (const auto& [type, sum] : sums) {
      if (!text.empty()) text += "; ";
      text += std::to_string(sum.second) + " bytes in " + std::to_string(sum.first) + " blocks of type " +
              std::to_string(type);
    }
    return text.empty() ? std::string("none") : text;
  };
  auto bytes = [](const std::vector<host::PoolBlock>& blocks) {
    size_t sum = 0;
    for (const host::PoolBlock& b : blocks) sum += b.size;
    return sum;
  };
  // The loader maps the whole image (headers and sections at their addresses).
  const std::vector<uint8_t>& file = ShippedImage();
  uint32_t pe = 0, size_of_image = 0;
  std::memcpy(&pe, file.data() + 0x3C, sizeof(pe));
  std::memcpy(&size_of_image, file.data() + pe + 24 + 56, sizeof(size_of_image));
  Figure("Image", std::to_string(file.size()) + " bytes in the file, " + std::to_string(size_of_image) +
                      " bytes mapped (SizeOfImage)");
  Figure("Pool after the entry", by_type(platform().AllBlocks()));
  const size_t after_entry = bytes(platform().AllBlocks());
  EXPECT_LE(after_entry, 64u);

  BuildMachine({Com1(), Com2()});
  StoreSetup();
  ASSERT_EQ(machine().Connect(0), EFI_SUCCESS);
  ASSERT_TRUE(Terminal(0).has_value());
  const std::vector<host::PoolBlock> one = platform().BlocksSinceEntry();
  Figure("Pool per connected port (serial and terminal)", by_type(one));
  ASSERT_EQ(machine().Connect(1), EFI_SUCCESS);
  const size_t two = bytes(platform().BlocksSinceEntry());
  Figure("Pool for a second port", std::to_string(two - bytes(one)) + " bytes");
  Figure("Events per connected port", std::to_string(platform().LiveEventsSinceEntry() / 2) +
                                          " (the terminal's six and the serial port's recovery timer)");
  EXPECT_EQ(platform().LiveEventsSinceEntry(), 14u);
  Figure("TERMINAL_DEVICE record", std::to_string(sizeof(TERMINAL_DEVICE)) + " bytes");
  Figure("SERIAL_PORT_DEVICE record", std::to_string(sizeof(SERIAL_PORT_DEVICE)) + " bytes");

  TerminalChild t = Terminal(0).value();
  const std::vector<host::PoolBlock> before = platform().BlocksSinceEntry();
  EFI_KEY_DATA want{};
  want.Key.UnicodeChar = u'z';
  EFI_HANDLE registration = nullptr;
  ASSERT_EQ(t.input_ex->RegisterKeyNotify(t.input_ex, &want, IgnoreKey,
                                          &registration),
            EFI_SUCCESS);
  std::vector<host::PoolBlock> added;
  for (const host::PoolBlock& b : platform().BlocksSinceEntry()) {
    bool old = false;
    for (const host::PoolBlock& o : before) old = old || o.serial == b.serial;
    if (!old) added.push_back(b);
  }
  Figure("Pool per key registration", by_type(added));
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].type, EfiRuntimeServicesData);
  EXPECT_EQ(t.input_ex->UnregisterKeyNotify(t.input_ex, registration), EFI_SUCCESS);

  TplWatch watch(platform());
  std::u16string row(kColumns, u'x');
  watch.Measure([&] { t.output->OutputString(t.output, const_cast<CHAR16*>(row.c_str())); });
  Figure("Largest block an OutputString of 80 characters takes while it runs",
         std::to_string(watch.LargestBlock()) + " bytes (VT100+; 0: none)");
  LetUartSend(0, 200);
}

}  // namespace
