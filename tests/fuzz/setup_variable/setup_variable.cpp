// The platform's Setup variable with any bytes, any size and any attributes (or
// none at all), read by the terminal driver's Start on every port: the port
// settings and options it takes from there, the line settings it programs, and the
// SPCR table it builds for the ACPI support protocol, which is there before the
// terminals start, turns up after them, or never comes. Ports are started, stopped
// and started again, so that a slot's first and later starts both run.
#include <cstdint>
#include <vector>

#include "tests/fuzz/harness/fuzz_input.h"
#include "tests/fuzz/harness/fuzz_machine.h"

namespace {

using fuzz::FuzzInput;
using fuzz::FuzzMachine;

constexpr size_t kMaxSetupSize = 0x140;
constexpr size_t kMaxRestarts = 8;
constexpr uint32_t kAttributes[] = {0x7, 0x6, 0x3, 0x1, 0x0};

void StoreSetup(FuzzMachine& m, FuzzInput& in) {
  const uint8_t how = in.U8();
  if (how % 8 == 0) {
    m.StoreSetupBytes(nullptr, 0);
    return;
  }
  // The bytes: a well-formed variable the input edits here and there, or raw.
  std::vector<uint8_t> bytes;
  if (how & 0x08) {
    bytes = in.Take(in.U16() % (kMaxSetupSize + 1));
  } else {
    host::SetupVariable setup;
    setup.size = in.U16() % (kMaxSetupSize + 1);
    bytes = setup.Bytes();
    for (size_t edits = in.U8() % 16; edits > 0 && !bytes.empty(); --edits) {
      const size_t at = in.U8() % bytes.size();
      bytes[at] = in.U8();
    }
  }
  m.StoreSetupBytes(&bytes, in.Pick(kAttributes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  auto scenario = [&](FuzzMachine& m) {
    StoreSetup(m, in);
    const uint8_t acpi = in.U8() % 3;  // before, after, never
    if (acpi == 0) m.AddAcpiSupport();
    const uint8_t ports = in.U8();
    for (size_t i = 0; i < fuzz::kPortCount; ++i) {
      if (ports & (1u << i)) m.Connect(i);
    }
    if (ports & 0x10) m.bs()->ConnectController(m.AddDebuggerPort().Handle(), nullptr, nullptr, TRUE);
    if (acpi == 1) m.AddAcpiSupport();
    // Some ports again, with the variable changed in between.
    for (size_t restarts = 0; restarts < kMaxRestarts && !in.Done(); ++restarts) {
      const size_t port = in.U8() % fuzz::kPortCount;
      if (EFI_HANDLE child = m.SerialChild(port)) m.bs()->DisconnectController(child, nullptr, nullptr);
      if (in.Bool()) StoreSetup(m, in);
      m.Connect(port);
      if (auto t = m.TerminalOf(port)) t->output->OutputString(t->output, const_cast<CHAR16*>(u"A\r\n"));
    }
  };
  // The rates the input programs are what is fuzzed, not their timing: a port set
  // to 50 baud drains as fast as one at 115200.
  fuzz::Run(scenario, fuzz::LineSpeed::kDrainsAtOnce);
  return 0;
}
