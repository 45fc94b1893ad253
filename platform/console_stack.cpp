#include "platform/console_stack.h"

#include "include/uefi/driver_binding.h"

namespace host {

EFI_HANDLE OnlyChild(const Platform& platform, EFI_HANDLE controller, EFI_HANDLE agent) {
  if (controller == nullptr || agent == nullptr) return nullptr;
  const std::vector<EFI_HANDLE> children = platform.ChildrenOf(controller, agent);
  return children.empty() ? nullptr : children.front();
}

namespace {

// Takes a piece down and lets it go; its status, or success when there was none.
template <class Piece, class TakeDown>
EFI_STATUS Release(std::unique_ptr<Piece>& piece, TakeDown take_down) {
  if (!piece) return EFI_SUCCESS;
  const EFI_STATUS status = take_down(*piece);
  piece.reset();
  return status;
}

template <class Protocol>
Protocol* InterfaceOn(const Platform& platform, EFI_HANDLE handle, const EFI_GUID& guid) {
  return static_cast<Protocol*>(platform.InterfaceOn(handle, guid));
}

// The protocols on a terminal's child handle.
StartedTerminal TerminalAt(const Platform& platform, EFI_HANDLE child) {
  StartedTerminal t;
  t.handle = child;
  t.path = InterfaceOn<EFI_DEVICE_PATH_PROTOCOL>(platform, child, gEfiDevicePathProtocolGuid);
  t.input = InterfaceOn<EFI_SIMPLE_TEXT_INPUT_PROTOCOL>(platform, child, gEfiSimpleTextInProtocolGuid);
  t.input_ex = InterfaceOn<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL>(platform, child, gEfiSimpleTextInputExProtocolGuid);
  t.key_position = InterfaceOn<KEY_POSITION_INPUT_PROTOCOL>(platform, child, gKeyPositionInputProtocolGuid);
  t.output = InterfaceOn<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL>(platform, child, gEfiSimpleTextOutProtocolGuid);
  return t;
}

}  // namespace

EFI_HANDLE ImageDriverHandle(const Platform& platform, size_t index) {
  size_t seen = 0;
  for (EFI_HANDLE handle : platform.HandlesWith(gEfiDriverBindingProtocolGuid)) {
    const auto* binding = InterfaceOn<EFI_DRIVER_BINDING_PROTOCOL>(platform, handle, gEfiDriverBindingProtocolGuid);
    if (binding == nullptr || binding->ImageHandle != platform.ImageHandle()) continue;
    if (seen++ == index) return handle;
  }
  return nullptr;
}

Machine& ConsoleStack::BuildMachine(std::vector<PortDescription> ports) {
  machine_.reset();
  machine_ = std::make_unique<Machine>(platform_, std::move(ports));
  return *machine_;
}

AcpiSupport& ConsoleStack::InstallAcpiSupport(EFI_STATUS* status) {
  if (!acpi_) acpi_ = std::make_unique<AcpiSupport>(platform_.BootServices());
  const EFI_STATUS installed = acpi_->Install();
  if (status != nullptr) *status = installed;
  return *acpi_;
}

DebuggerPort& ConsoleStack::AddDebuggerPort(EFI_STATUS* status) {
  debuggers_.push_back(std::make_unique<DebuggerPort>(platform_.BootServices(), static_cast<uint8_t>(debuggers_.size())));
  const EFI_STATUS installed = debuggers_.back()->Install();
  if (status != nullptr) *status = installed;
  return *debuggers_.back();
}

EFI_HANDLE ConsoleStack::SerialChild(size_t port) const {
  return OnlyChild(platform_, machine_->Port(port).Handle(), SerialDriver());
}

std::optional<StartedTerminal> ConsoleStack::TerminalOn(EFI_HANDLE serial_controller) const {
  EFI_HANDLE child = OnlyChild(platform_, serial_controller, TerminalDriver());
  if (child == nullptr) return std::nullopt;
  return TerminalAt(platform_, child);
}

std::optional<StartedTerminal> ConsoleStack::Terminal(size_t port) const {
  std::optional<StartedTerminal> t = TerminalOn(SerialChild(port));
  if (t) t->port = port;
  return t;
}

std::vector<StartedTerminal> ConsoleStack::Terminals() const {
  std::vector<StartedTerminal> terminals;
  for (size_t port = 0; machine_ && port < machine_->PortCount(); ++port) {
    if (std::optional<StartedTerminal> t = Terminal(port)) terminals.push_back(*t);
  }
  return terminals;
}

EFI_STATUS ConsoleStack::TakeDownMachine() {
  return Release(machine_, [](Machine& machine) { return machine.Teardown(); });
}

EFI_STATUS ConsoleStack::RemoveDebuggerPorts() {
  EFI_STATUS first = EFI_SUCCESS;
  for (auto& port : debuggers_) {
    const EFI_STATUS status = port->Uninstall();
    if (EFI_ERROR(status) && !EFI_ERROR(first)) first = status;
  }
  debuggers_.clear();
  return first;
}

EFI_STATUS ConsoleStack::RemoveAcpiSupport() {
  return Release(acpi_, [](AcpiSupport& acpi) { return acpi.Uninstall(); });
}

}  // namespace host
