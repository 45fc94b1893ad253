// Pool exhaustion at every allocation an operation makes, one at a time: the nth
// allocation fails, for n = 1, 2, ... until the operation gets through without
// reaching it. Each run starts from a freshly booted stack, ends with the status the
// operation documents for a failed allocation, leaves no block behind, and the
// machine works afterwards: the operation succeeds when tried again, and the console
// on the port shows text and takes a key.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>

#include "acpi/spcr_table.h"
#include "tests/fixture/stack_fixture.h"

namespace {

EFI_STATUS EFIAPI IgnoreKey(EFI_KEY_DATA*) { return EFI_SUCCESS; }

class AllocationSweep : public StackTest {
 protected:
  // Two COM ports, Setup asking for the SPCR table of COM1, and the ACPI support
  // protocol; nothing connected.
  void FreshStack() {
    RebootStack();
    BuildMachine({Com1(), Com2()});
    setup.spcr = {.enable = 1, .port = 0, .terminal_type = host::setup_terminal::kVt100,
                  .baud_rate = host::setup_baud::k115200, .flow_control = host::setup_spcr_flow::kNone};
    StoreSetup();
    InstallAcpiSupport();
  }

  struct Run {
    size_t n;           // which allocation of the operation failed
    EFI_STATUS status;  // what the operation returned
    size_t blocks_before, blocks_after;
  };

  // Runs `operation` on what `prepare` set up, with its nth allocation failing, for
  // every n it reaches; `check` looks at each run. Returns the allocations the
  // operation makes when none fails.
  size_t Sweep(const std::function<void()>& prepare, const std::function<EFI_STATUS()>& operation,
               const std::function<void(const Run&)>& check) {
    for (size_t n = 1;; n++) {
      SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
      prepare();
      if (HasFatalFailure()) return 0;
      const uint64_t first = platform().AllocationAttempts();
      const size_t blocks_before = platform().LiveBlocks();
      platform().FailAllocation(n);
      const EFI_STATUS status = operation();
      const bool reached = platform().AllocationAttempts() - first >= n;
      platform().ClearAllocationFailures();
      if (!reached) {
        EXPECT_EQ(status, EFI_SUCCESS) << "with every allocation granted";
        return n - 1;
      }
      check(Run{.n = n, .status = status, .blocks_before = blocks_before, .blocks_after = platform().LiveBlocks()});
      if (HasFatalFailure()) return n;
      TakeDownAndCheckNothingIsLeft();
    }
  }

  // The machine goes (both drivers are stopped on the way); the pool must hold no
  // block allocated after the image's entry and have seen no bad free.
  void TakeDownAndCheckNothingIsLeft() {
    EXPECT_EQ(machine().Teardown(), EFI_SUCCESS);
    EXPECT_EQ(platform().LiveBlocksSinceEntry(), 0u);
    EXPECT_EQ(platform().BadFrees(), 0u);
  }

  // The SPCR table, once, for COM1.
  void ExpectOneTableForCom1() {
    ASSERT_EQ(acpi().Tables().size(), 1u);
    uint64_t base = 0;
    std::memcpy(&base, &acpi().Tables()[0].bytes[44], sizeof(base));
    EXPECT_EQ(base, 0x3F8u);
  }

  EFI_SERIAL_IO_PROTOCOL* SerialIo(size_t port) {
    return static_cast<EFI_SERIAL_IO_PROTOCOL*>(platform().InterfaceOn(SerialChild(port), gEfiSerialIoProtocolGuid));
  }

  // The baud rate in the UART node of the device path on a serial child.
  uint64_t UartNodeBaudRate(EFI_HANDLE child) {
    const auto* node = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(
        platform().InterfaceOn(child, gEfiDevicePathProtocolGuid));
    while (node != nullptr && node->Type != END_DEVICE_PATH_TYPE) {
      if (node->Type == MESSAGING_DEVICE_PATH && node->SubType == MSG_UART_DP) {
        UART_DEVICE_PATH uart;
        std::memcpy(&uart, node, sizeof(uart));
        return uart.BaudRate;
      }
      node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<const UINT8*>(node) +
                                                               NodeLength(node));
    }
    return 0;
  }

  static bool OneOf(EFI_STATUS status, std::initializer_list<EFI_STATUS> allowed) {
    for (EFI_STATUS s : allowed) {
      if (status == s) return true;
    }
    return false;
  }
};

// The serial driver's Start: only the record's own allocation reports
// EFI_OUT_OF_RESOURCES, any later one EFI_DEVICE_ERROR with everything undone.
TEST_F(AllocationSweep, SerialStart) {
  std::set<EFI_STATUS> seen;
  const size_t points = Sweep(
      [&] { FreshStack(); },
      [&] { return gSerialDriverBinding.Start(&gSerialDriverBinding, machine().Port(0).Handle(), nullptr); },
      [&](const Run& run) {
        seen.insert(run.status);
        EXPECT_EQ(run.status, run.n == 1 ? EFI_OUT_OF_RESOURCES : EFI_DEVICE_ERROR);
        EXPECT_EQ(run.blocks_after, run.blocks_before);
        EXPECT_EQ(SerialChild(0), nullptr);
        ASSERT_EQ(Connect(0), EFI_SUCCESS);
        ExpectConsoleWorks(0);
      });
  EXPECT_GE(points, 3u);
  std::printf("serial Start: %zu allocations swept\n", points);
}

// The terminal driver's Start, the SPCR table step on COM1's first start among its
// allocations: a failure there leaves the start itself alone and the table is owed
// to the next start, as does one in the screen clear at its end; any other failure
// fails the start, EFI_OUT_OF_RESOURCES for the record, EFI_DEVICE_ERROR after it.
TEST_F(AllocationSweep, TerminalStartAndTheSpcrTable) {
  EFI_HANDLE serial = nullptr;
  // Which of the start's allocations is the terminal's record: the block of its
  // size that a start with every allocation granted leaves live.
  FreshStack();
  serial = ConnectSerialOnly(0);
  const uint64_t first = platform().AllocationAttempts();
  ASSERT_EQ(gTerminalDriverBinding.Start(&gTerminalDriverBinding, serial, nullptr), EFI_SUCCESS);
  size_t record = 0;
  for (const host::PoolBlock& block : platform().BlocksSinceEntry()) {
    if (block.serial > first && block.size == sizeof(TERMINAL_DEVICE)) record = block.serial - first;
  }
  ASSERT_NE(record, 0u);
  TakeDownAndCheckNothingIsLeft();

  size_t owed_runs = 0;
  const size_t points = Sweep(
      [&] {
        FreshStack();
        serial = ConnectSerialOnly(0);
      },
      [&] { return gTerminalDriverBinding.Start(&gTerminalDriverBinding, serial, nullptr); },
      [&](const Run& run) {
        ASSERT_TRUE(OneOf(run.status, {EFI_SUCCESS, EFI_OUT_OF_RESOURCES, EFI_DEVICE_ERROR})) << run.status;
        EXPECT_EQ(run.status == EFI_OUT_OF_RESOURCES, run.n == record) << "only the record's allocation";
        if (EFI_ERROR(run.status)) {
          EXPECT_EQ(run.blocks_after, run.blocks_before);
          EXPECT_FALSE(TerminalOn(serial).has_value());
        } else {
          // The start goes on without the table (it is owed) or without clearing
          // the remote screen (a sequence without pool).
          if (acpi().Tables().empty()) owed_runs++;
          ASSERT_EQ(bs()->DisconnectController(serial, nullptr, nullptr), EFI_SUCCESS);
        }
        ASSERT_EQ(bs()->ConnectController(serial, nullptr, nullptr, FALSE), EFI_SUCCESS);
        ExpectConsoleWorks(0);
        ExpectOneTableForCom1();
        // Published once, never again.
        ASSERT_EQ(bs()->DisconnectController(serial, nullptr, nullptr), EFI_SUCCESS);
        ASSERT_EQ(bs()->ConnectController(serial, nullptr, nullptr, FALSE), EFI_SUCCESS);
        EXPECT_EQ(acpi().Tables().size(), 1u);
      });
  EXPECT_GE(points, 3u);
  EXPECT_GE(owed_runs, 2u) << "the table's buffer and the port's parent path";
  std::printf("terminal Start: %zu allocations swept, %zu in the table step\n", points, owed_runs);
}

// RegisterKeyNotify on a connected console, failing where it allocates; OutputString
// allocates nothing at all.
TEST_F(AllocationSweep, MembersOfAConnectedConsole) {
  struct Member {
    const char* name;
    std::function<EFI_STATUS(const TerminalChild&, EFI_SERIAL_IO_PROTOCOL*)> call;
    EFI_STATUS documented;
  };
  const Member members[] = {
      {"RegisterKeyNotify",
       [](const TerminalChild& c, EFI_SERIAL_IO_PROTOCOL*) {
         EFI_KEY_DATA key{};
         key.Key.UnicodeChar = u'q';
         EFI_HANDLE handle = nullptr;
         EFI_STATUS s = c.input_ex->RegisterKeyNotify(c.input_ex, &key, IgnoreKey, &handle);
         if (!EFI_ERROR(s)) c.input_ex->UnregisterKeyNotify(c.input_ex, handle);
         return s;
       },
       EFI_OUT_OF_RESOURCES},
  };
  for (const Member& member : members) {
    SCOPED_TRACE(member.name);
    const size_t points = Sweep(
        [&] {
          FreshStack();
          ASSERT_EQ(Connect(0), EFI_SUCCESS);
        },
        [&] { return member.call(Terminal(0).value(), SerialIo(0)); },
        [&](const Run& run) {
          EXPECT_EQ(run.status, member.documented);
          EXPECT_EQ(run.blocks_after, run.blocks_before);
          EXPECT_EQ(member.call(Terminal(0).value(), SerialIo(0)), EFI_SUCCESS) << "tried again";
          ExpectConsoleWorks(0);
        });
    EXPECT_GE(points, 1u);
    std::printf("%s: %zu allocations swept\n", member.name, points);
  }
  FreshStack();
  ASSERT_EQ(Connect(0), EFI_SUCCESS);
  const uint64_t attempts = platform().AllocationAttempts();
  const TerminalChild console = Terminal(0).value();
  EXPECT_EQ(console.output->OutputString(console.output, const_cast<CHAR16*>(u"text")), EFI_SUCCESS);
  EXPECT_EQ(platform().AllocationAttempts(), attempts);
}

// SetAttributes without pool for the new device path: the line is programmed, the
// path on the port's child is still the old one, whole and readable.
TEST_F(AllocationSweep, SetAttributesKeepsTheOldPathWithoutPool) {
  const size_t points = Sweep(
      [&] {
        FreshStack();
        ASSERT_EQ(Connect(0), EFI_SUCCESS);
      },
      [&] { return SerialIo(0)->SetAttributes(SerialIo(0), 9600, 0, 0, DefaultParity, 0, DefaultStopBits); },
      [&](const Run& run) {
        EXPECT_EQ(run.status, EFI_DEVICE_ERROR);
        EXPECT_EQ(UartNodeBaudRate(SerialChild(0)), 115200u);
        EXPECT_EQ(run.blocks_after, run.blocks_before);
        EXPECT_EQ(SerialIo(0)->SetAttributes(SerialIo(0), 115200, 0, 0, DefaultParity, 0, DefaultStopBits),
                  EFI_SUCCESS)
            << "tried again";
        ExpectConsoleWorks(0);
      });
  EXPECT_GE(points, 1u);
  std::printf("serial SetAttributes: %zu allocations swept\n", points);
}

}  // namespace
