// The terminal driver's binding operations.
#pragma once

#include "include/uefi/driver_binding.h"

// Accepts a controller whose serial I/O protocol is free and that has a device path,
// when RemainingDevicePath is null or begins with a node naming a terminal type.
EFI_STATUS EFIAPI TerminalDriverSupported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                          EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);

// Starts a terminal on the serial port, with the port's options from Setup. A type
// node given in RemainingDevicePath is rewritten to the port's own terminal type.
EFI_STATUS EFIAPI TerminalDriverStart(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                      EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);

// With no children, lets go of the port; otherwise takes down the terminal on the
// first child.
EFI_STATUS EFIAPI TerminalDriverStop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                     UINTN NumberOfChildren, EFI_HANDLE* ChildHandleBuffer);
