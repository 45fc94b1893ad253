// The serial driver's record of one UART. It begins with the port's serial I/O
// protocol, so the interface handed to consumers is the record's address, and the
// "$SIO" signature right behind the protocol tells this driver's ports from others.
#pragma once

#include "core/record_from.h"
#include "include/uefi/base.h"
#include "include/uefi/device_path.h"
#include "include/uefi/pci_io.h"
#include "include/uefi/serial_io.h"
#include "include/uefi/super_io.h"

// "$SIO" as it lies in memory: 0x24 0x53 0x49 0x4F.
inline constexpr UINT32 SERIAL_PORT_DEVICE_SIGNATURE =
    0x24u | (0x53u << 8) | (0x49u << 16) | (0x4Fu << 24);
static_assert(SERIAL_PORT_DEVICE_SIGNATURE == 0x4F495324);

inline constexpr UINTN SERIAL_LOOPBACK_RING_SIZE = 16;
// CharTime counts in units of 1/16 us.
inline constexpr UINT32 SERIAL_CHAR_TIME_SHIFT = 4;

struct SERIAL_PORT_DEVICE {
  EFI_SERIAL_IO_PROTOCOL SerialIo;
  UINT32 Signature;
  SUPER_IO_LOGICAL_DEVICE_PROTOCOL* SioInterface;  // Super I/O ports, once the child opened it
  EFI_HANDLE ChildHandle;
  EFI_SERIAL_IO_MODE Mode;
  EFI_DEVICE_PATH_PROTOCOL* DevicePath;  // ParentPath, UartNode, FlowControlNode, end (pool)
  EFI_DEVICE_PATH_PROTOCOL* ParentPath;  // pool
  // The two nodes lie back to back, byte-packed, exactly as in the device path.
  UART_DEVICE_PATH UartNode;
  UART_FLOW_CONTROL_DEVICE_PATH FlowControlNode;
  UINT64 BaseAddress;  // I/O port (low 16 bits) or memory address of register 0
  UINT32 UartType;  // FIFO class, set once when the port is started
  UINT32 CtsWaitRounds;
  UINTN LoopbackHead;
  UINTN LoopbackTail;
  UINTN LoopbackCount;
  UINT8 LoopbackRing[SERIAL_LOOPBACK_RING_SIZE];
  BOOLEAN OverrunSeen;
  BOOLEAN Unusable;
  const CHAR16* Name;  // a constant "COMn" string or a pool string
  EFI_PCI_IO_PROTOCOL* PciIo;  // PCI serial controllers only
  UINT8 BarIndex;
  BOOLEAN Busy;
  BOOLEAN MemoryMapped;
  UINT8 RegisterPath;  // UART_REGISTER_PATH, decided once when Start describes the port
  UINT32 TxTimeouts;
  EFI_EVENT RecoveryTimer;
  BOOLEAN RecoveryTimerArmed;
  BOOLEAN PlatformDescribed;
  BOOLEAN CtsLost;
  UINT8 Kind;  // SERIAL_PORT_KIND (serial/serial_port_kinds.h)
  // Bytes the transmitter takes each time it is empty: the FIFO's depth while a
  // working FIFO is enabled, else 1. Kept by every write of FCR.
  UINT32 FifoDepth;
  // One character on the line at the programmed rate and frame, in sixteenths of a
  // microsecond, rounded up; kept by every programming of the divisor and LCR. The
  // transmitter waits are timed by it.
  UINT32 CharTime;
  // MCR as the driver last wrote it, so that a write finds DTR and RTS already on
  // without reading the register.
  UINT8 ModemControl;
  // Bytes of the last write's last burst, which may still be leaving when the next
  // write starts (0 after a write that timed out: those had their wait).
  UINT8 BurstLeaving;
};
// Pinned: what is read of the record by code that does not own it. The terminal driver
// hands any producer's EFI_SERIAL_IO_PROTOCOL to SerialPortFromInterface
// (SerialPortIsUnusable), which takes the interface's address for the record's and
// reads the signature right behind the protocol; consumers of the port get the record's
// address as the interface.
static_assert(offsetof(SERIAL_PORT_DEVICE, SerialIo) == 0);
static_assert(offsetof(SERIAL_PORT_DEVICE, Signature) == sizeof(EFI_SERIAL_IO_PROTOCOL));
// The two nodes stand in the record exactly as in the device path (the comment at
// UartNode).
static_assert(offsetof(SERIAL_PORT_DEVICE, FlowControlNode) ==
              offsetof(SERIAL_PORT_DEVICE, UartNode) + sizeof(UART_DEVICE_PATH));

template <>
inline constexpr UINTN RecordOffset<&SERIAL_PORT_DEVICE::SerialIo> =
    offsetof(SERIAL_PORT_DEVICE, SerialIo);
