// One port of the console machine driven by a script rather than a person: the
// machine booted on virtual time with Setup as the command line asks, the far end
// of COM1 sending and receiving. The keys and render commands build on it.
#pragma once

#include <memory>
#include <string>

#include "tools/console/console_machine.h"
#include "tools/console/key_report.h"
#include "tools/console/options.h"

namespace console {

class ScriptedPort {
 public:
  // Boots a one-port machine whose Setup takes the command line's terminal type
  // (default VT-UTF8), key set, single-character escape keys and (for a mode above
  // 0) the wide mode. False when the image or the connect failed.
  bool Boot(const Options& options);

  ConsoleMachine& Machine() { return *machine_; }
  const Console& Com1() const { return machine_->Consoles().front(); }
  host::SerialLine& Line() { return machine_->Line(0); }
  DecodeSettings Decoding() const { return decoding_; }
  // Lets virtual time pass until the UART has sent everything it holds.
  void DrainTransmitter();

 private:
  std::unique_ptr<ConsoleMachine> machine_;
  DecodeSettings decoding_;
};

}  // namespace console
