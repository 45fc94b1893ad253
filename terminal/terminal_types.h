// The four terminal types a port can be set to, and the vendor device-path node that
// names each one on a terminal's child handle.
#pragma once

#include "include/uefi/base.h"
#include "include/uefi/device_path.h"

inline constexpr UINT32 TerminalTypeVt100 = 0;
inline constexpr UINT32 TerminalTypeVt100Plus = 1;
inline constexpr UINT32 TerminalTypeVtUtf8 = 2;
inline constexpr UINT32 TerminalTypePcAnsi = 3;
inline constexpr UINT32 TerminalTypeCount = 4;

// The rules a terminal's output follows. A terminal-type setting above PC-ANSI names
// no known terminal; such a terminal is driven as a VT100, the most limited type:
// ASCII and the VT100 stand-by glyphs only, and no colours.
constexpr UINT32 TerminalRuleType(UINT32 TerminalType) {
  return TerminalType < TerminalTypeCount ? TerminalType : TerminalTypeVt100;
}

// The constant 20-byte node of each type, in the order of the type numbers.
extern const VENDOR_DEVICE_PATH TerminalTypeNodes[TerminalTypeCount];

// The node that names TerminalType, or null for a type above PC-ANSI.
const VENDOR_DEVICE_PATH* TerminalTypeNode(UINT32 TerminalType);
