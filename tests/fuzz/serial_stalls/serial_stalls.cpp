// The serial I/O scenario (serial_io_scenario.h) with the far end dropping and
// raising CTS and the transmitter stalling and coming back: writes that wait out
// their budget (a tenth of a second of 1 us polls each, half a second for CTS with
// flow control on), the latches and the recovery timer. Each such wait costs a
// hundred ordinary inputs, so this target runs at a fraction of the others' rate.
#include "tests/fuzz/serial_io/serial_io_scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  fuzz::Run([&](fuzz::FuzzMachine& m) { fuzz_serial_io::Scenario(m, in, true).Run(); }, fuzz::LineSpeed::kDrainsAtOnce);
  return 0;
}
