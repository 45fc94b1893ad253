// The serial driver's binding: which controllers it takes (platform-described ports,
// Super I/O UARTs of either Super I/O protocol and, when the build allows, PCI
// serial controllers), Start and Stop of the one port each of them yields, and the
// driver's registration.
#include "core/driver_registration.h"
#include "core/memory.h"
#include "include/image_state.h"
#include "serial/serial_binding.h"
#include "serial/serial_child.h"
#include "serial/serial_component_name.h"
#include "serial/serial_controllers.h"
#include "serial/serial_port_kinds.h"

namespace {

EFI_STATUS EFIAPI SerialDriverSupported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                        EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  return SupportedByKind(This, ControllerHandle, RemainingDevicePath);
}

// What Start has acquired so far, each step recording what it took: the record
// (with what it owns: name and paths), the controller protocol opened by driver,
// and whether the record must stay because the child's protocols could not be
// taken down again. The one exit releases exactly that.
struct START_STATE {
  EFI_DRIVER_BINDING_PROTOCOL* This;
  EFI_HANDLE Controller;
  SERIAL_PORT_DEVICE* Device;
  const EFI_GUID* OpenedProtocol;
  BOOLEAN RecordInUse;
};

// Start's one failure exit. Only the record's own allocation reports
// EFI_OUT_OF_RESOURCES, and only a controller whose resources show no UART
// EFI_UNSUPPORTED; every other failure, an allocation for the name or the path
// included, is a device error.
EFI_STATUS AbandonStart(const START_STATE& State, EFI_STATUS Status) {
  if (State.OpenedProtocol != nullptr) CloseByDriver(State.This, State.Controller, State.OpenedProtocol);
  if (!State.RecordInUse) FreeSerialPort(State.Device);
  return Status == EFI_UNSUPPORTED ? EFI_UNSUPPORTED : EFI_DEVICE_ERROR;
}

// Finds the port's UART, brings it up and publishes it on a child handle.
EFI_STATUS BuildPort(START_STATE& State, EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  EFI_STATUS Status = DescribePort(State.This, State.Controller, State.Device, &State.OpenedProtocol);
  if (EFI_ERROR(Status)) return Status;
  if (EFI_ERROR(BringUpPort(State.Device, RemainingDevicePath))) return EFI_DEVICE_ERROR;
  const PUBLISH_RESULT Result = PublishPort(State.This, State.Controller, State.Device);
  State.RecordInUse = Result == PUBLISH_RESULT::FailedRecordInUse ? TRUE : FALSE;
  return Result == PUBLISH_RESULT::Published ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI SerialDriverStart(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                    EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  START_STATE State = {This, ControllerHandle, nullptr, nullptr, FALSE};
  State.Device = static_cast<SERIAL_PORT_DEVICE*>(AllocateZeroBuffer(sizeof(SERIAL_PORT_DEVICE)));
  if (State.Device == nullptr) return EFI_OUT_OF_RESOURCES;
  const EFI_STATUS Status = BuildPort(State, RemainingDevicePath);
  return EFI_ERROR(Status) ? AbandonStart(State, Status) : EFI_SUCCESS;
}

EFI_STATUS EFIAPI SerialDriverStop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                   UINTN NumberOfChildren, EFI_HANDLE* ChildHandleBuffer) {
  if (NumberOfChildren == 0) return ReleaseController(This, ControllerHandle);
  EFI_STATUS Result = EFI_SUCCESS;
  for (UINTN i = 0; i < NumberOfChildren; i++) {
    if (EFI_ERROR(StopChild(This, ControllerHandle, ChildHandleBuffer[i]))) Result = EFI_DEVICE_ERROR;
  }
  return Result;
}

constexpr DRIVER_MEMBERS SerialDriverMembers = {SerialDriverSupported, SerialDriverStart,   SerialDriverStop,
                                                0x10,                  SerialGetDriverName, SerialGetControllerName,
                                                SerialGetDriverName,   SerialGetControllerName};

}  // namespace

// RegisterSerialDriver fills them in.
IMAGE_STATE EFI_DRIVER_BINDING_PROTOCOL gSerialDriverBinding;
IMAGE_STATE EFI_COMPONENT_NAME_PROTOCOL gSerialComponentName;
IMAGE_STATE EFI_COMPONENT_NAME2_PROTOCOL gSerialComponentName2;

EFI_STATUS RegisterSerialDriver(EFI_HANDLE ImageHandle) {
  return RegisterDriver(ImageHandle, gSerialDriverBinding, {gSerialComponentName, gSerialComponentName2},
                        SerialDriverMembers);
}

VOID UnregisterSerialDriver() {
  UnregisterDriver(gSerialDriverBinding, {gSerialComponentName, gSerialComponentName2});
}
