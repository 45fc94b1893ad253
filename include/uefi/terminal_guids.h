// Vendor GUIDs that name a terminal type in a messaging vendor node of a console's
// device path. The serial-port node and variable GUIDs the terminal driver also
// needs come with this header.
#pragma once

#include "include/uefi/base.h"
#include "include/uefi/pci_serial_port_node.h"
#include "include/uefi/variable_guids.h"

inline constexpr EFI_GUID EFI_VT_100_GUID = {
    0xDFA66065, 0xB419, 0x11D3, {0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID EFI_VT_100_PLUS_GUID = {
    0x7BAEC70B, 0x57E0, 0x4C76, {0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43}};
inline constexpr EFI_GUID EFI_VT_UTF8_GUID = {
    0xAD15A0D6, 0x8BEC, 0x4ACF, {0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88}};
inline constexpr EFI_GUID EFI_PC_ANSI_GUID = {
    0xE0C14753, 0xF9BE, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

inline constexpr const EFI_GUID& gEfiVT100Guid = EFI_VT_100_GUID;
inline constexpr const EFI_GUID& gEfiVT100PlusGuid = EFI_VT_100_PLUS_GUID;
inline constexpr const EFI_GUID& gEfiVTUTF8Guid = EFI_VT_UTF8_GUID;
inline constexpr const EFI_GUID& gEfiPcAnsiGuid = EFI_PC_ANSI_GUID;
