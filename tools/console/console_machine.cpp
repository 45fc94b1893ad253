#include "tools/console/console_machine.h"

#include "include/uefi/variable_guids.h"
#include "tools/console/image_boot.h"
#include "tools/console/key_sets.h"
#include "include/uefi/simple_text_in.h"
#include "include/uefi/simple_text_out.h"

namespace console {

namespace {

struct ComPort {
  uint16_t io;
  uint8_t irq;
};
// The PC's COM1 to COM4, then a fifth port where legacy boards put one.
constexpr ComPort kComPorts[] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}, {0x2F0, 5}};
constexpr uint8_t kVtUtf8 = 2;

std::vector<host::PortDescription> ComPorts(size_t count, host::SuperIoProtocols protocols) {
  std::vector<host::PortDescription> ports;
  for (size_t i = 0; i < count && i < std::size(kComPorts); ++i) {
    host::SuperIoPort port;
    port.uid = static_cast<uint32_t>(i);
    port.io = kComPorts[i].io;
    port.irq = kComPorts[i].irq;
    port.protocols = protocols;
    ports.push_back(port);
  }
  return ports;
}

void Override(std::vector<uint8_t>& data, size_t field, const std::optional<uint8_t>& value) {
  if (!value) return;
  for (size_t slot = 0; slot < host::SetupVariable{}.ports.size(); ++slot) {
    if (field + slot < data.size()) data[field + slot] = *value;
  }
}

}  // namespace

host::SetupVariable DefaultSetup() {
  host::SetupVariable setup;
  for (host::SetupPort& port : setup.ports) {
    port.terminal_type = kVtUtf8;
    port.key_set = kDefaultKeySet;
    port.redirection = 1;
  }
  setup.spcr.enable = 1;
  setup.spcr.port = 0;
  setup.spcr.terminal_type = kVtUtf8;
  return setup;
}

void PrepareSetup(host::VariableStore& store, const SetupOverrides& overrides) {
  if (store.Find(host::SetupVariable::kName, gSetupVariableGuid) == nullptr) DefaultSetup().Store(store);
  const host::VariableStore::Variable* setup = store.Find(host::SetupVariable::kName, gSetupVariableGuid);
  std::vector<uint8_t> data = setup->data;
  const uint32_t attributes = setup->attributes;
  Override(data, host::setup_offset::kPortTerminalType, overrides.terminal_type);
  Override(data, host::setup_offset::kPortKeySet, overrides.key_set);
  Override(data, host::setup_offset::kPortBaudRate, overrides.baud_code);
  Override(data, host::setup_offset::kPortEscapeKeys, overrides.escape_keys);
  Override(data, host::setup_offset::kPortWideMode, overrides.wide_mode);
  store.Put(host::SetupVariable::kName, gSetupVariableGuid, attributes, std::move(data));
}

ConsoleMachine::ConsoleMachine(const host::VariableStore& nv, size_t ports, host::SuperIoProtocols protocols)
    : platform_(std::make_unique<host::Platform>(nv)) {
  acpi_ = std::make_unique<host::AcpiSupport>(platform_->BootServices());
  machine_ = std::make_unique<host::Machine>(*platform_, ComPorts(ports, protocols));
}

ConsoleMachine::~ConsoleMachine() {
  machine_.reset();
  acpi_.reset();
}

EFI_STATUS ConsoleMachine::Boot(const std::string& image_path) {
  const ImageLoad load = LoadFirmwareImage(*platform_, image_path);
  refusal_ = load.refusal;
  const EFI_STATUS status = load.status;
  if (EFI_ERROR(status)) return status;
  acpi_->Install();
  machine_->ConnectAll();
  FindConsoles();
  InstallConsoles();
  return status;
}

void ConsoleMachine::FindConsoles() {
  consoles_.clear();
  for (size_t port = 0; port < machine_->PortCount(); ++port) {
    for (EFI_HANDLE serial : platform_->ChildrenOf(machine_->Port(port).Handle())) {
      for (EFI_HANDLE child : platform_->ChildrenOf(serial)) {
        Console c;
        c.port = port;
        c.handle = child;
        c.input = static_cast<EFI_SIMPLE_TEXT_INPUT_PROTOCOL*>(
            platform_->InterfaceOn(child, gEfiSimpleTextInProtocolGuid));
        c.input_ex = static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*>(
            platform_->InterfaceOn(child, gEfiSimpleTextInputExProtocolGuid));
        c.key_position = static_cast<KEY_POSITION_INPUT_PROTOCOL*>(
            platform_->InterfaceOn(child, gKeyPositionInputProtocolGuid));
        c.output = static_cast<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*>(
            platform_->InterfaceOn(child, gEfiSimpleTextOutProtocolGuid));
        if (c.input != nullptr && c.output != nullptr && c.key_position != nullptr) consoles_.push_back(c);
      }
    }
  }
}

void ConsoleMachine::InstallConsoles() {
  if (consoles_.empty()) return;
  for (const Console& c : consoles_) splitter_.Add(c.output);
  EFI_SYSTEM_TABLE* st = platform_->SystemTable();
  st->ConsoleInHandle = consoles_.front().handle;
  st->ConIn = consoles_.front().input;
  st->ConsoleOutHandle = consoles_.front().handle;
  st->ConOut = splitter_.Protocol();
  st->StandardErrorHandle = consoles_.front().handle;
  st->StdErr = splitter_.Protocol();
  st->Hdr.CRC32 = 0;
  UINT32 crc = 0;
  platform_->CalculateCrc32(st, st->Hdr.HeaderSize, &crc);
  st->Hdr.CRC32 = crc;
}

}  // namespace console
