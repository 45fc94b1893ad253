// The console port that the SPCR table describes: what the table needs to know of
// it, gathered from the port's Super I/O resources and the Setup variable.
#pragma once

#include "include/uefi/driver_binding.h"

struct SPCR_PORT_INFO {
  UINT8 PortSlot;
  UINT64 BaseAddress;  // I/O base of the UART, 0 when none was found
  UINT8 Irq;           // 0 when none was found
  UINT32 TerminalType;
  UINT32 BaudRate;  // the table's baud-rate code
  UINT32 FlowControl;
};

// Filled once for the port that Setup names; also the context of the notification
// that builds the table when the ACPI support protocol arrives late.
extern SPCR_PORT_INFO SpcrPortInfo;

// The port slot whose table is owed: Setup asked for a table for it and none could be
// handed over (no pool on the way, or the ACPI support protocol refused it), so the
// slot's next start tries again. NO_PORT_SLOT when no table is owed.
extern UINT8 SpcrOwedPortSlot;

// The slot's table is owed.
BOOLEAN SpcrTableOwed(UINT8 PortSlot);
// Marks the slot's table as owed, for the notification that could not hand it over.
VOID OweSpcrTable(UINT8 PortSlot);

// What the platform's setup asks of the table (the Setup variable's console-table
// options), as the terminal driver read them.
struct SPCR_REQUEST {
  BOOLEAN Enable;
  UINT8 PortSlot;
  UINT8 TerminalType;
  UINT8 BaudRate;  // the table's baud-rate code
  UINT8 FlowControl;
};

// Runs on the first start of each port slot (0 to 3), and again at a later start of
// the slot while its table is owed: when Request asks for the table and names this
// slot, builds it at once or as soon as the ACPI support protocol is installed.
VOID PublishSpcrForPort(UINT8 PortSlot, const SPCR_REQUEST& Request, EFI_DRIVER_BINDING_PROTOCOL* This,
                        EFI_HANDLE ControllerHandle);

// Fills SpcrPortInfo's BaseAddress and Irq from the current resources of the Super
// I/O logical device beneath the serial port on ControllerHandle: those of its
// logical-device protocol, or, when the device has only the PI Super I/O protocol,
// those of that protocol's descriptor list. EFI_OUT_OF_RESOURCES when there was no
// pool to find the device; the fields are then not touched.
EFI_STATUS GetSioPortLocation(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle);
