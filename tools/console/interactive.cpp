// The interactive console: boots the machine, bridges COM1's far end to this
// terminal (or every port's to a pty), paces virtual time against the wall clock and
// runs the front page; a reset boots the machine again with the image loaded afresh
// and the non-volatile variables kept, until the user leaves.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "platform/firmware/platform_exceptions.h"
#include "tools/console/bridge.h"
#include "tools/console/commands.h"
#include "tools/console/console_machine.h"
#include "tools/console/front_page/front_page.h"
#include "tools/console/image_boot.h"
#include "tools/console/nv_store.h"
#include "tools/console/pacing.h"
#include "tools/console/pty_port.h"
#include "tools/console/raw_terminal.h"
#include "tools/console/session_end.h"

namespace console {

namespace {

constexpr uint8_t kExitKey = 0x1D;  // Ctrl-]
constexpr unsigned kModeColumns = 80;
constexpr unsigned kModeRows = 25;
constexpr int kFailure = 1;

// Where each port's far end goes for the whole session.
struct FarEnds {
  std::vector<std::unique_ptr<PtyPort>> ptys;  // --pty: one per port
  bool terminal = false;                       // else COM1 on stdin/stdout
};

// One boot: the machine, its pacing and its bridges, taken down in that order's
// reverse, with the pacer let go before anything it watches goes.
class Boot {
 public:
  Boot(const host::VariableStore& nv, const Options& options, const FarEnds& ends, const NvStoreFile& file)
      : machine_(std::make_unique<ConsoleMachine>(nv, options.ports, options.sio)), pacing_(machine_->Platform().NowNs()) {
    file.WriteThrough(machine_->Platform());
    sent_.resize(options.ports);
    if (ends.terminal) {
      bridges_.push_back(std::make_unique<LineBridge>(machine_->Line(0), STDIN_FILENO, STDOUT_FILENO, &sent_[0],
                                                      kExitKey));
    }
    for (size_t i = 0; i < ends.ptys.size() && i < options.ports; ++i) {
      const int fd = ends.ptys[i]->MasterFd();
      bridges_.push_back(std::make_unique<LineBridge>(machine_->Line(i), fd, fd, &sent_[i], std::nullopt));
    }
    for (auto& bridge : bridges_) {
      LineBridge* b = bridge.get();
      pacing_.Watch(b->InputFd(), [b] { b->Pump(); }, [b] { return b->HasPendingOutput(); }, [b] { b->Flush(); });
    }
    pacing_.Watch(StopSignalFd(), [] { throw SessionEnd{"stopped by a signal", 0}; });
    pacing_.OnTimePassed([this] {
      for (auto& bridge : bridges_) bridge->Deliver();
    });
    machine_->Platform().SetPacer(&pacing_);
    machine_->Platform().SetWaitLimit(UINT64_MAX);
  }
  ~Boot() {
    if (machine_) machine_->Platform().SetPacer(nullptr);
    bridges_.clear();
  }

  [[noreturn]] void Run(const Options& options) {
    const EFI_STATUS status = machine_->Boot(ImagePathFor(options));
    if (!machine_->Refusal().empty()) throw SessionEnd{"the loader refused the image: " + machine_->Refusal(), kFailure};
    if (EFI_ERROR(status)) throw SessionEnd{"the image's entry failed", kFailure};
    if (machine_->Consoles().empty()) throw SessionEnd{"no terminal started: is redirection off for every port?", kFailure};
    FrontPageContext context{machine_->SystemTable(), machine_->Consoles(), options.ports, &sent_};
    RunFrontPage(context);
  }

  host::VariableStore NonVolatile() const { return machine_->Platform().Variables().NonVolatile(); }
  // After the session ends mid-call the firmware's state is not fit for an orderly
  // shutdown; the process ends instead, and takes the machine with it.
  void Abandon() {
    machine_->Platform().SetPacer(nullptr);
    bridges_.clear();
    (void)machine_.release();
  }

 private:
  std::unique_ptr<ConsoleMachine> machine_;
  Pacing pacing_;
  std::vector<std::string> sent_;
  std::vector<std::unique_ptr<LineBridge>> bridges_;
};

void Say(const std::string& text) { std::fprintf(stderr, "serial-console: %s\n", text.c_str()); }

std::string SizeWarning() {
  unsigned columns = 0;
  unsigned rows = 0;
  if (!TerminalSize(STDOUT_FILENO, &columns, &rows) || (columns >= kModeColumns && rows >= kModeRows)) return {};
  return "warning: this terminal is " + std::to_string(columns) + "x" + std::to_string(rows) +
         ", smaller than the console's text mode of 80x25; make it larger to see all of it";
}

bool OpenPtys(const Options& options, FarEnds& ends) {
  for (size_t i = 0; i < options.ports; ++i) {
    ends.ptys.push_back(std::make_unique<PtyPort>());
    if (!ends.ptys.back()->Ok()) {
      Say(ends.ptys.back()->Error());
      return false;
    }
    std::printf("COM%zu: %s\n", i + 1, ends.ptys.back()->Path().c_str());
  }
  std::printf("Attach a terminal program to a port (picocom, screen, minicom, tio). Ctrl-C ends.\n");
  std::fflush(stdout);
  return true;
}

}  // namespace

int RunInteractive(const Options& options) {
  const NvStoreFile file(options.nvram.empty() ? NvStoreFile::DefaultPath() : options.nvram);
  NvStoreFile::Opened opened = file.Open();
  if (!opened.ok) {
    Say(opened.message);
    return kFailure;
  }
  if (!opened.message.empty()) Say(opened.message);
  PrepareSetup(opened.store, {options.terminal_type, options.key_set, options.baud_code, {}, {}});
  if (!file.Save(opened.store)) {
    Say("cannot write the variable store " + file.Path());
    return kFailure;
  }

  InstallSignalHandlers();
  FarEnds ends;
  std::string warning;
  if (options.pty) {
    if (!OpenPtys(options, ends)) return kFailure;
  } else {
    ends.terminal = true;
    warning = SizeWarning();
    Say("COM1 is on this terminal; Ctrl-] leaves.");
    if (!warning.empty()) Say(warning);
  }
  std::unique_ptr<RawTerminal> raw;
  if (ends.terminal) raw = std::make_unique<RawTerminal>(STDIN_FILENO);

  host::VariableStore store = opened.store;
  std::string reason;
  int status = 0;
  for (;;) {
    Boot boot(store, options, ends, file);
    try {
      boot.Run(options);
    } catch (const host::SystemReset&) {
      store = boot.NonVolatile();
      file.Save(store);
      continue;
    } catch (const SessionEnd& end) {
      file.Save(boot.NonVolatile());
      boot.Abandon();
      reason = end.reason;
      status = end.status;
    } catch (const std::exception& e) {
      file.Save(boot.NonVolatile());
      boot.Abandon();
      reason = std::string("the firmware side failed: ") + e.what();
      status = kFailure;
    }
    break;
  }
  raw.reset();
  if (!reason.empty()) Say(reason);
  if (!warning.empty()) Say(warning);
  return status;
}

}  // namespace console
