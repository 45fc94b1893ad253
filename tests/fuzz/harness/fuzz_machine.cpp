#include "tests/fuzz/harness/fuzz_machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "acpi/acpi_support_notify.h"
#include "include/uefi/variable_guids.h"
#include "platform/firmware/image_state_snapshot.h"
#include "platform/image_form.h"
#include "platform/pc_com_ports.h"

namespace fuzz {

namespace {

// The UARTs run 64 times the programmed rate, so that a character takes about a
// microsecond, the image's polling step: what the image sends (a repaint is
// thousands of bytes) costs one or two transmitter polls a byte, and the line keeps
// its timing relative to the one-second escape timeout and the 50 ms timers.
constexpr uint32_t kFastInputClockHz = 64 * host::Uart16550::kClockHz;
// A line that drains at once: a full 16-byte FIFO leaves in under a microsecond.
constexpr uint64_t kDrainsAtOnceCharNs = 50;

// Aborting makes the fuzzer stop and report the current input as a crash.
[[noreturn]] void Finding(const char* what, size_t count) {
  std::fprintf(stderr, "fuzz harness: %s (%zu)\n", what, count);
  std::abort();
}

}  // namespace

FuzzMachine& Machine() {
  static FuzzMachine* machine = new FuzzMachine();  // lives until the process ends
  return *machine;
}

FuzzMachine::FuzzMachine() = default;
FuzzMachine::~FuzzMachine() { Discard(); }

void FuzzMachine::Build() {
  Discard();
  platform_ = std::make_unique<host::Platform>();
  stack_ = std::make_unique<host::ConsoleStack>(*platform_);
  if (EFI_ERROR(stack_->BuildMachine(host::ComPorts(kPortCount)).InstallStatus())) {
    Finding("the machine could not be built", 0);
  }
  for (size_t i = 0; i < kPortCount; ++i) Uart(i).SetInputClockHz(kFastInputClockHz);
  StoreSetup(host::SetupVariable{});  // every port redirected as a VT100+ terminal
  if (EFI_ERROR(host::BootImage(*platform_, host::ImageForm::HostBuild).status)) Finding("the image's entry failed", 0);

  image_state_ = host::SaveImageState();
  blocks_.clear();
  for (const host::PoolBlock& block : platform_->AllBlocks()) {
    const auto* bytes = static_cast<const uint8_t*>(block.address);
    blocks_.push_back({block.address, std::vector<uint8_t>(bytes, bytes + block.size)});
  }
  variables_ = platform_->Variables();
  handle_count_ = platform_->Handles().size();
  event_count_ = platform_->LiveEventCount();
  dirty_ = false;
}

void FuzzMachine::Discard() {
  added_.clear();
  kept_.clear();
  if (stack_) {
    stack_->RemoveDebuggerPorts();
    stack_->RemoveAcpiSupport();
  }
  stack_.reset();
  platform_.reset();
}

bool FuzzMachine::Rewind() {
  if (platform_->CurrentTpl() != TPL_APPLICATION) return false;
  if (platform_->Handles().size() != handle_count_ || platform_->LiveEventCount() != event_count_) return false;
  const std::vector<host::PoolBlock> live = platform_->AllBlocks();
  if (live.size() != blocks_.size()) return false;
  for (size_t i = 0; i < live.size(); ++i) {
    if (live[i].address != blocks_[i].address || live[i].size != blocks_[i].bytes.size()) return false;
  }
  for (const SavedBlock& block : blocks_) {
    std::memcpy(const_cast<void*>(block.address), block.bytes.data(), block.bytes.size());
  }
  host::RestoreImageState(image_state_);
  platform_->Variables() = variables_;
  for (size_t i = 0; i < kPortCount; ++i) {
    Uart(i).PowerOn();
    machine().Port(i).SuperIo()->SetResources(
        {host::resource::SerialPort(host::kPcComPorts[i].io, host::kPcComPorts[i].irq), EFI_SUCCESS, false});
  }
  return true;
}

void FuzzMachine::Begin(LineSpeed speed) {
  // The order of the tests matters: Rewind uses platform_ without checking it, and before the
  // first build there is none.
  if (dirty_ || !platform_ || !Rewind()) Build();
  const uint64_t ceiling = speed == LineSpeed::kDrainsAtOnce ? kDrainsAtOnceCharNs : 0;
  for (size_t i = 0; i < kPortCount; ++i) Uart(i).SetCharTimeCeilingNs(ceiling);
}

// Nothing is cleaned up here; the next Begin calls Build, and its Discard drops whatever the input
// left.
void FuzzMachine::Abandon() { dirty_ = true; }

void FuzzMachine::StopEverything() {
  // What the input added first (it may hold a serial port's protocol that the
  // serial driver's Stop frees), then the machine's ports: terminals first, then
  // the serial driver, as the firmware's disconnect does.
  for (auto it = added_.rbegin(); it != added_.rend(); ++it) {
    bs()->DisconnectController(it->handle, nullptr, nullptr);
    platform_->UninstallMultipleProtocolInterfaces(it->handle, it->protocols);
  }
  added_.clear();
  for (size_t i = 0; i < stack_->DebuggerPortCount(); ++i) {
    bs()->DisconnectController(stack_->debugger(i).Handle(), nullptr, nullptr);
  }
  stack_->RemoveDebuggerPorts();
  for (size_t i = 0; i < kPortCount; ++i) {
    if (EFI_HANDLE child = SerialChild(i)) bs()->DisconnectController(child, nullptr, nullptr);
    bs()->DisconnectController(machine().Port(i).Handle(), nullptr, nullptr);
  }
  stack_->RemoveAcpiSupport();
  kept_.clear();
}

void FuzzMachine::CheckNothingLeft() {
  if (platform_->BadFrees() != 0) Finding("FreePool of something that was not a live pool block", platform_->BadFrees());
  if (platform_->LiveBlocksSinceEntry() != 0) {
    Finding("pool blocks left live after both drivers stopped", platform_->LiveBlocksSinceEntry());
  }
  // The one event the image keeps for good once a terminal started: the wait for
  // the ACPI support protocol, to publish the SPCR table when it comes.
  size_t kept_events = 0;
  // The pointer alone is not enough; the platform must still know the event. The count must then
  // match exactly, so a second open event is a finding too.
  if (AcpiSupportNotifyEvent != nullptr && platform_->DescribeEvent(AcpiSupportNotifyEvent)) kept_events = 1;
  if (platform_->LiveEventsSinceEntry() != kept_events) {
    Finding("events left open after both drivers stopped", platform_->LiveEventsSinceEntry());
  }
  if (platform_->Handles().size() != handle_count_) {
    Finding("handles left with protocols after both drivers stopped", platform_->Handles().size());
  }
}

void FuzzMachine::End() {
  bool reset = false;
  try {
    StopEverything();
  } catch (const host::SystemReset&) {
    // A reset leaves the drivers stopped halfway, so the leak checks would mean nothing; the
    // machine is marked for a new build instead.
    reset = true;
  }
  if (reset) {
    dirty_ = true;
    return;
  }
  CheckNothingLeft();
}

// A null pointer leaves the machine without a Setup variable, which differs from a pointer to an
// empty vector, which still reaches Put.
void FuzzMachine::StoreSetupBytes(const std::vector<uint8_t>* bytes, uint32_t attributes) {
  host::SetupVariable::Remove(platform_->Variables());
  if (bytes == nullptr) return;
  platform_->Variables().Put(host::SetupVariable::kName, gSetupVariableGuid, attributes, *bytes);
}

EFI_STATUS FuzzMachine::ConnectSerialOnly(size_t port) {
  return bs()->ConnectController(machine().Port(port).Handle(), nullptr, nullptr, FALSE);
}

EFI_HANDLE FuzzMachine::SerialDriver() const { return stack_->SerialDriver(); }
EFI_HANDLE FuzzMachine::TerminalDriver() const { return stack_->TerminalDriver(); }

EFI_HANDLE FuzzMachine::SerialChild(size_t port) { return stack_->SerialChild(port); }

std::optional<Terminal> FuzzMachine::TerminalOn(EFI_HANDLE serial_controller) {
  if (serial_controller == nullptr) return std::nullopt;
  const std::optional<host::StartedTerminal> started = stack_->TerminalOn(serial_controller);
  if (!started) return std::nullopt;
  Terminal t;
  static_cast<TerminalChild&>(t) = TerminalChild(*started);
  if (!t.input || !t.input_ex || !t.key_position || !t.output) return std::nullopt;
  return t;
}

std::optional<Terminal> FuzzMachine::TerminalOf(size_t port) {
  // The result may be null when the serial driver did not start; TerminalOn accepts that.
  EFI_HANDLE serial = SerialChild(port);
  std::optional<Terminal> t = TerminalOn(serial);
  if (t) t->serial_io = static_cast<EFI_SERIAL_IO_PROTOCOL*>(platform_->InterfaceOn(serial, gEfiSerialIoProtocolGuid));
  return t;
}

host::AcpiSupport& FuzzMachine::AddAcpiSupport() { return stack_->InstallAcpiSupport(); }

host::DebuggerPort& FuzzMachine::AddDebuggerPort() { return stack_->AddDebuggerPort(); }

// The pointer stays good until the input's end, however many buffers follow, because growing the
// list moves only the owning pointers and not the bytes.
uint8_t* FuzzMachine::Keep(std::vector<uint8_t> bytes) {
  kept_.push_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
  return kept_.back()->data();
}

EFI_HANDLE FuzzMachine::AddHandle(const std::vector<host::ProtocolPair>& protocols) {
  EFI_HANDLE handle = nullptr;
  // After a failed install nothing is recorded, so StopEverything has nothing to undo. On success
  // the protocol list is kept with the handle, as the uninstall needs the same pairs.
  if (EFI_ERROR(platform_->InstallMultipleProtocolInterfaces(&handle, protocols))) return nullptr;
  added_.push_back({handle, protocols});
  return handle;
}

}  // namespace fuzz
