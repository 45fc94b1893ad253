/*
 * Finds the costs by subtraction: the same two driver calls are timed in the host build and in the
 * PE image, each on its own platform. GetDriverName touches no device, so its extra time in the
 * image is the cost of entry. GetControl adds register accesses, so what remains after removing
 * entry and ordinary work is the cost of trapping them. Nothing is written to the caller's result
 * unless both runs succeed and the image trapped at least one access.
 */
#include "bench/trap_cost.h"

#include <chrono>
#include <vector>

#include "bench/console_stack.h"
#include "include/uefi/component_name.h"
#include "include/uefi/driver_binding.h"
#include "include/uefi/serial_io.h"
#include "platform/console_stack.h"
#include "platform/firmware/platform.h"
#include "platform/image_form.h"
#include "platform/pc_com_ports.h"
#include "platform/pe_runtime/device_access.h"

namespace bench {

namespace {

struct PerCall {
  double control_ns = 0;  // GetControl: reads the modem status and line status registers
  double name_ns = 0;     // GetDriverName: no device access, no firmware service
  // A total over the whole run, unlike the two averages above.
  uint64_t accesses = 0;  // trapped accesses during the GetControl calls
};

template <class Call>
double NsPerCall(size_t calls, Call call) {
  // The loop's own overhead is in every timing and largely cancels when the timings are
  // subtracted.
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < calls; ++i) call();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(ns) / static_cast<double>(calls);
}

bool Measure(host::Platform& platform, size_t calls, PerCall* out) {
  host::ConsoleStack stack(platform);
  stack.BuildMachine({host::ComPort(0)});
  EFI_SERIAL_IO_PROTOCOL* io = ConnectSerialDriverAlone(platform, stack);
  const std::vector<EFI_HANDLE> drivers = platform.HandlesWith(gEfiComponentNameProtocolGuid);
  if (io == nullptr || drivers.empty()) return false;
  auto* names = static_cast<EFI_COMPONENT_NAME_PROTOCOL*>(platform.InterfaceOn(drivers.front(), gEfiComponentNameProtocolGuid));

  const uint64_t served = host::pe_runtime::ServedAccesses();
  out->control_ns = NsPerCall(calls, [io] {
    UINT32 control;
    io->GetControl(io, &control);
  });
  // Read before the GetDriverName loop, so that the difference covers the GetControl calls alone.
  out->accesses = host::pe_runtime::ServedAccesses() - served;
  out->name_ns = NsPerCall(calls, [names] {
    const CHAR16* name;
    names->GetDriverName(names, "en-US", &name);
  });
  stack.TakeDownMachine();
  return true;
}

}  // namespace

bool MeasureTrapCost(const std::string& image, size_t calls, TrapCost* out) {
  PerCall host_build;
  PerCall pe_image;
  {
    host::Platform platform;
    if (EFI_ERROR(host::BootImage(platform, host::ImageForm::HostBuild).status) || !Measure(platform, calls, &host_build)) {
      return false;
    }
  }
  {
    host::Platform platform;
    if (EFI_ERROR(host::BootImage(platform, host::ImageForm::PeImage, image).status) || !Measure(platform, calls, &pe_image)) {
      return false;
    }
  }
  // Guards the division by accesses_per_call below; a run of zero calls also ends here.
  if (pe_image.accesses == 0) return false;
  out->accesses_per_call = static_cast<double>(pe_image.accesses) / static_cast<double>(calls);
  out->entry_ns = pe_image.name_ns - host_build.name_ns;
  // With image times of 9000 and 3000 ns and host times of 150 and 10 ns, this is 6000 - 140 =
  // 5860 ns, or 2930 ns for each of two accesses.
  const double access_work = (pe_image.control_ns - pe_image.name_ns) - (host_build.control_ns - host_build.name_ns);
  out->access_ns = access_work / out->accesses_per_call;
  return true;
}

}  // namespace bench
