/*
 * Prepares the Setup variable and boots a machine whose terminals become the system table's
 * consoles. PrepareSetup works on a variable store, which the ConsoleMachine constructor then
 * takes as the platform's variables. Boot loads the image, connects the ports, collects the usable
 * terminals and points the system table at them, in that order, since each step needs what the one
 * before it set up.
 */
#include "tools/console/console_machine.h"

#include "include/uefi/variable_guids.h"
#include "platform/image_form.h"
#include "platform/pc_com_ports.h"
#include "tools/console/key_sets.h"
#include "include/uefi/simple_text_in.h"
#include "include/uefi/simple_text_out.h"

namespace console {

namespace {

constexpr uint8_t kVtUtf8 = host::setup_terminal::kVtUtf8;

// A field is a run of one byte per port slot, starting at its offset. Every slot in the variable
// is set, even those beyond the ports this machine has. The bounds check allows for a stored
// variable that is shorter: with field 8 and 10 bytes of data, only slots 0 and 1 are written.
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
  // Looked up again because the first search may have found nothing. The result is used unchecked,
  // so it relies on Store having put the default under this same name and GUID.
  const host::VariableStore::Variable* setup = store.Find(host::SetupVariable::kName, gSetupVariableGuid);
  // Edits a copy of the raw bytes, so whatever no override touches, the attributes included, goes
  // back as it was.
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
  // stack_ is built from *platform_, which works because platform_ is declared before it.
  stack_.BuildMachine(host::ComPorts(ports, protocols));
}

EFI_STATUS ConsoleMachine::Boot(const std::string& image_path, std::span<const uint8_t> image_bytes) {
  const host::ImageBoot boot = host::BootImage(
      *platform_, image_path.empty() ? host::ImageForm::HostBuild : host::ImageForm::PeImage, image_path, image_bytes);
  // Kept before the status check, so that Refusal() can explain a failed boot.
  refusal_ = boot.refusal;
  if (EFI_ERROR(boot.status)) return boot.status;
  stack_.InstallAcpiSupport();
  stack_.ConnectAll();
  FindConsoles();
  InstallConsoles();
  return boot.status;
}

void ConsoleMachine::FindConsoles() {
  consoles_.clear();
  for (const Console& c : stack_.Terminals()) {
    // InstallConsoles and KeyInput use these pointers without checking them, so a terminal lacking
    // one of the three is left out here.
    if (c.input != nullptr && c.output != nullptr && c.key_position != nullptr) consoles_.push_back(c);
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
  // The header's CRC32 covers the field itself, which has to be zero during the calculation. It
  // comes after all the console fields, as changing one later would make the sum stale.
  st->Hdr.CRC32 = 0;
  UINT32 crc = 0;
  platform_->CalculateCrc32(st, st->Hdr.HeaderSize, &crc);
  st->Hdr.CRC32 = crc;
}

}  // namespace console
