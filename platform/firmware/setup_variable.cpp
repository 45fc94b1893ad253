/*
 * Builds the data of the Setup variable from the port and console-table options and puts it in a
 * variable store or removes it. Two tables pair an option's offset with a struct member, and Bytes
 * walks both over a buffer of filler. Store goes through the store's direct Put, so the attribute
 * rules of VariableStore::Set are not applied.
 */
#include "platform/firmware/setup_variable.h"

#include <utility>

#include "include/uefi/variable_guids.h"

namespace host {

namespace {

using PortField = uint8_t SetupPort::*;

// A row holds the offset for slot 0 and Bytes adds the slot number, so the parity of slot 2 lands
// at 0x1E + 2 = 0x20. A new per-port option needs four free bytes in a row.
constexpr std::pair<size_t, PortField> kPortFields[] = {
    {setup_offset::kPortBaudRate, &SetupPort::baud_rate},
    {setup_offset::kPortDataBits, &SetupPort::data_bits},
    {setup_offset::kPortParity, &SetupPort::parity},
    {setup_offset::kPortStopBits, &SetupPort::stop_bits},
    {setup_offset::kPortFlowControl, &SetupPort::flow_control},
    {setup_offset::kPortRedirection, &SetupPort::redirection},
    {setup_offset::kPortTerminalType, &SetupPort::terminal_type},
    {setup_offset::kPortEscapeKeys, &SetupPort::escape_keys},
    {setup_offset::kPortPlainText, &SetupPort::plain_text},
    {setup_offset::kPortWideMode, &SetupPort::wide_mode},
    {setup_offset::kPortKeySet, &SetupPort::key_set},
};

constexpr std::pair<size_t, uint8_t SetupSpcr::*> kSpcrFields[] = {
    {setup_offset::kSpcrEnable, &SetupSpcr::enable},
    {setup_offset::kSpcrPort, &SetupSpcr::port},
    {setup_offset::kSpcrTerminalType, &SetupSpcr::terminal_type},
    {setup_offset::kSpcrBaudRate, &SetupSpcr::baud_rate},
    {setup_offset::kSpcrFlowControl, &SetupSpcr::flow_control},
};

// Drops a field that lies beyond the buffer: with a size of 0x20 the parity of slots 0 and 1 is
// kept and that of slots 2 and 3 is not.
void Put(std::vector<uint8_t>& bytes, size_t offset, uint8_t value) {
  if (offset < bytes.size()) bytes[offset] = value;
}

}  // namespace

std::vector<uint8_t> SetupVariable::Bytes() const {
  std::vector<uint8_t> bytes(size, kFiller);
  for (const auto& [offset, field] : kPortFields) {
    for (size_t slot = 0; slot < ports.size(); slot++) Put(bytes, offset + slot, ports[slot].*field);
  }
  for (const auto& [offset, field] : kSpcrFields) Put(bytes, offset, spcr.*field);
  return bytes;
}

void SetupVariable::Store(VariableStore& store) const { store.Put(kName, gSetupVariableGuid, kAttributes, Bytes()); }

void SetupVariable::Remove(VariableStore& store) { store.Erase(kName, gSetupVariableGuid); }

}  // namespace host
