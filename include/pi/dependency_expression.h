// The opcodes of a DXE dependency expression: a postfix program that the DXE
// dispatcher evaluates before it runs a driver. PUSH is followed by a 16-byte GUID.
#pragma once

#include "include/uefi/base.h"

typedef UINT8 EFI_DEP_OPCODE;

inline constexpr EFI_DEP_OPCODE EFI_DEP_BEFORE = 0x00;
inline constexpr EFI_DEP_OPCODE EFI_DEP_AFTER = 0x01;
inline constexpr EFI_DEP_OPCODE EFI_DEP_PUSH = 0x02;
inline constexpr EFI_DEP_OPCODE EFI_DEP_AND = 0x03;
inline constexpr EFI_DEP_OPCODE EFI_DEP_OR = 0x04;
inline constexpr EFI_DEP_OPCODE EFI_DEP_NOT = 0x05;
inline constexpr EFI_DEP_OPCODE EFI_DEP_TRUE = 0x06;
inline constexpr EFI_DEP_OPCODE EFI_DEP_FALSE = 0x07;
inline constexpr EFI_DEP_OPCODE EFI_DEP_END = 0x08;
inline constexpr EFI_DEP_OPCODE EFI_DEP_SOR = 0x09;

inline constexpr UINTN EFI_DEP_PUSH_SIZE = 1 + sizeof(EFI_GUID);
