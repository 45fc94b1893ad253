// The platform's Setup variable with any bytes, any size and any attributes (or
// none at all), read by the terminal driver's Start on every port: the port
// settings and options it takes from there, the line settings it programs, and the
// SPCR table it builds for the ACPI support protocol, which is there before the
// terminals start, turns up after them, or never comes. Ports are started, stopped
// and started again, so that a slot's first and later starts both run.
//
// The SPCR table that comes of it is checked against the Setup bytes: every table
// has the documented constant fields, carries the baud-rate, flow-control and
// terminal-type bytes of a readable Setup that asked for a table, and describes the
// I/O base and IRQ of the port holding the slot that Setup names; at most one table
// is built; and when Setup never changed, there is one exactly when it asks for a
// table for a slot that started while the ACPI support protocol came, before or after.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/firmware/setup_variable.h"
#include "platform/pc_com_ports.h"
#include "tests/fuzz/harness/fuzz_input.h"
#include "tests/fuzz/harness/fuzz_machine.h"
#include "tests/fuzz/harness/little_endian.h"

namespace {

using fuzz::FuzzInput;
using fuzz::FuzzMachine;
using fuzz::LittleEndian;

constexpr size_t kMaxSetupSize = 0x140;
constexpr size_t kMaxRestarts = 8;
constexpr uint32_t kAttributes[] = {0x7, 0x6, 0x3, 0x1, 0x0};

// The Setup bytes the image reads (a larger variable cannot be read at all).
constexpr size_t kSetupReadable = 520;
using host::setup_offset::kSpcrBaudRate;
using host::setup_offset::kSpcrEnable;
using host::setup_offset::kSpcrFlowControl;
using host::setup_offset::kSpcrPort;
using host::setup_offset::kSpcrTerminalType;

// What the input did that decides the table.
struct Story {
  std::vector<std::optional<std::vector<uint8_t>>> setups;  // every Setup stored, in turn; empty when removed
  std::vector<size_t> slot_owners;                          // machine port of each port slot, in the order claimed
  host::AcpiSupport* acpi = nullptr;
};

[[noreturn]] void Wrong(const char* what, size_t at) {
  std::fprintf(stderr, "SPCR table: %s (byte %zu)\n", what, at);
  std::abort();
}

// A Setup byte as the image reads it: 0 past the end of a short variable.
uint8_t SetupByte(const std::vector<uint8_t>& setup, size_t offset) {
  return offset < setup.size() ? setup[offset] : 0;
}

bool Readable(const std::optional<std::vector<uint8_t>>& setup) {
  return setup.has_value() && setup->size() <= kSetupReadable;
}

// The fields that never change: header, address space, interrupt type, stop bits,
// the PCI identity of a port that is not on PCI, the reserved bytes.
void CheckConstantFields(const std::vector<uint8_t>& t) {
  if (t.size() != 80) Wrong("not 80 bytes long", t.size());
  struct Field {
    size_t offset, size;
    uint64_t value;
  };
  const Field kFields[] = {
      {4, 4, 80},          {8, 1, 1},          {24, 4, 0x01072009}, {32, 4, 5},   {36, 1, 0},  {37, 3, 0},
      {40, 1, 1},          {41, 1, 8},         {42, 1, 0},          {43, 1, 0},   {52, 1, 5},  {59, 1, 0},
      {60, 1, 1},          {63, 1, 0},         {64, 2, 0xFFFF},     {66, 2, 0xFFFF}, {68, 1, 0}, {69, 1, 0},
      {70, 1, 0},          {71, 4, 0},         {75, 1, 0},          {76, 4, 0},
  };
  for (const Field& f : kFields) {
    if (LittleEndian(&t[f.offset], f.size) != f.value) Wrong("a constant field is wrong", f.offset);
  }
  if (std::memcmp(&t[0], "SPCR", 4) != 0) Wrong("signature", 0);
  if (std::memcmp(&t[10], "O R V\0", 6) != 0) Wrong("OEM ID", 10);
  if (std::memcmp(&t[16], "KELDORN\0", 8) != 0) Wrong("OEM table ID", 16);
  if (std::memcmp(&t[28], "ORV.", 4) != 0) Wrong("creator ID", 28);
  uint8_t sum = 0;
  for (uint8_t b : t) sum = static_cast<uint8_t>(sum + b);
  if (sum != 0) Wrong("the bytes do not sum to 0", 9);
  if (LittleEndian(&t[54], 4) != t[53]) Wrong("the global system interrupt is not the IRQ", 54);
}

// The table follows one readable Setup that asked for it: its console-table bytes
// and the port of the slot it names.
bool FollowsSetup(const std::vector<uint8_t>& t, const std::vector<uint8_t>& setup, const Story& story) {
  if (SetupByte(setup, kSpcrEnable) == 0) return false;
  if (t[58] != SetupByte(setup, kSpcrBaudRate) || t[61] != SetupByte(setup, kSpcrFlowControl) ||
      t[62] != SetupByte(setup, kSpcrTerminalType)) {
    return false;
  }
  const size_t slot = SetupByte(setup, kSpcrPort);
  if (slot >= story.slot_owners.size()) return false;
  const size_t port = story.slot_owners[slot];
  return LittleEndian(&t[44], 8) == host::kPcComPorts[port].io && t[53] == host::kPcComPorts[port].irq;
}

void CheckTables(const Story& story) {
  const size_t tables = story.acpi ? story.acpi->Tables().size() : 0;
  if (tables > 1) Wrong("more than one table", tables);
  if (tables == 1) {
    const std::vector<uint8_t>& t = story.acpi->Tables()[0].bytes;
    CheckConstantFields(t);
    bool follows = false;
    for (const auto& setup : story.setups) follows = follows || (Readable(setup) && FollowsSetup(t, *setup, story));
    if (!follows) Wrong("the table follows no Setup that asked for it", 0);
  }
  if (story.setups.size() == 1) {
    const auto& setup = story.setups[0];
    const bool asked = Readable(setup) && SetupByte(*setup, kSpcrEnable) != 0 &&
                       SetupByte(*setup, kSpcrPort) < story.slot_owners.size() && story.acpi != nullptr;
    if (asked != (tables == 1)) Wrong(asked ? "no table where Setup asks for one" : "a table nobody asked for", 0);
  }
}

void StoreSetup(FuzzMachine& m, FuzzInput& in, Story& story) {
  const uint8_t how = in.U8();
  if (how % 8 == 0) {
    m.StoreSetupBytes(nullptr, 0);
    story.setups.push_back(std::nullopt);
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
  story.setups.push_back(bytes);
}

// Connects both drivers to a machine port; its first start claims the next slot.
void ConnectPort(FuzzMachine& m, size_t port, Story& story) {
  bool known = false;
  for (size_t owner : story.slot_owners) known = known || owner == port;
  if (!known) story.slot_owners.push_back(port);
  m.Connect(port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  auto scenario = [&](FuzzMachine& m) {
    Story story;
    StoreSetup(m, in, story);
    const uint8_t acpi = in.U8() % 3;  // before, after, never
    if (acpi == 0) story.acpi = &m.AddAcpiSupport();
    const uint8_t ports = in.U8();
    for (size_t i = 0; i < fuzz::kPortCount; ++i) {
      if (ports & (1u << i)) ConnectPort(m, i, story);
    }
    if (ports & 0x10) m.bs()->ConnectController(m.AddDebuggerPort().Handle(), nullptr, nullptr, TRUE);
    if (acpi == 1) story.acpi = &m.AddAcpiSupport();
    // Some ports again, with the variable changed in between.
    for (size_t restarts = 0; restarts < kMaxRestarts && !in.Done(); ++restarts) {
      const size_t port = in.U8() % fuzz::kPortCount;
      if (EFI_HANDLE child = m.SerialChild(port)) m.bs()->DisconnectController(child, nullptr, nullptr);
      if (in.Bool()) StoreSetup(m, in, story);
      ConnectPort(m, port, story);
      if (auto t = m.TerminalOf(port)) t->output->OutputString(t->output, const_cast<CHAR16*>(u"A\r\n"));
    }
    CheckTables(story);
  };
  // The rates the input programs are what is fuzzed, not their timing: a port set
  // to 50 baud drains as fast as one at 115200.
  fuzz::Run(scenario, fuzz::LineSpeed::kDrainsAtOnce);
  return 0;
}
