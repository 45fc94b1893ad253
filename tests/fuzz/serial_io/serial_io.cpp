// The serial I/O scenario (serial_io_scenario.h) with the far end holding CTS on and
// a transmitter that always empties: see serial_stalls for the waits that time out.
#include "tests/fuzz/serial_io/serial_io_scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  fuzz::Run([&](fuzz::FuzzMachine& m) { fuzz_serial_io::Scenario(m, in, false).Run(); }, fuzz::LineSpeed::kDrainsAtOnce);
  return 0;
}
