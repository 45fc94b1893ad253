// The interactive console: boots the machine, bridges COM1's far end to this
// terminal (or every port's to a pty), paces virtual time against the wall clock and
// runs the front page; a reset boots the machine again with the image loaded afresh
// (from the bytes read from its file when the session began) and the non-volatile
// variables kept, until the user leaves.
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "include/uefi/variable_guids.h"
#include "platform/firmware/image_file.h"
#include "platform/firmware/platform_exceptions.h"
#include "platform/firmware/setup_variable.h"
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
#include "tools/console/user_side.h"

namespace console {

namespace {

constexpr int kFailure = 1;
constexpr size_t kSetupPortSlots = 4;  // the ports Setup has settings for
constexpr int kSignalStatusBase = 128;  // a shell's status for a process ended by signal n
constexpr unsigned kRecordingColumns = 80;
constexpr unsigned kRecordingRows = 25;
constexpr char kWayBack[] =
    "serial-console --reset-settings puts Setup back to the defaults (every port redirected); or run "
    "serial-console --pty and turn redirection on again in Console settings from another port";

// Where each port's far end goes for the whole session.
struct FarEnds {
  std::vector<std::unique_ptr<PtyPort>> ptys;  // --pty: one per port
  std::unique_ptr<PtyOpenWatch> opens;         // --pty: clients attaching
  bool terminal = false;                       // else COM1 on stdin/stdout
};

// COM1's terminal type as Setup in the store gives it.
uint8_t Com1TerminalType(const host::VariableStore& nv) {
  const host::VariableStore::Variable* setup = nv.Find(host::SetupVariable::kName, gSetupVariableGuid);
  if (setup == nullptr || setup->data.size() <= host::setup_offset::kPortTerminalType) {
    return host::setup_terminal::kVt100;
  }
  return setup->data[host::setup_offset::kPortTerminalType];
}

void SizeUserSide(UserSide& user) {
  unsigned columns = 0;
  unsigned rows = 0;
  if (TerminalSize(STDOUT_FILENO, &columns, &rows)) user.Resize(columns, rows);
}

// One boot: the machine, its pacing and its bridges, taken down in that order's
// reverse, with the pacer let go before anything it watches goes.
class Boot {
 public:
  Boot(const host::VariableStore& nv, const Options& options, const FarEnds& ends, const NvStoreFile& file,
       UserSide& user)
      : machine_(std::make_unique<ConsoleMachine>(nv, options.ports, options.sio)),
        pacing_(machine_->Platform().NowNs()),
        terminal_(ends.terminal) {
    file.WriteThrough(machine_->Platform());
    sent_.resize(options.ports);
    if (ends.terminal) {
      bridges_.push_back(std::make_unique<LineBridge>(machine_->Line(0), STDIN_FILENO, STDOUT_FILENO, &sent_[0],
                                                      &user));
    }
    for (size_t i = 0; i < ends.ptys.size() && i < options.ports; ++i) {
      const int fd = ends.ptys[i]->MasterFd();
      bridges_.push_back(
          std::make_unique<LineBridge>(machine_->Line(i), fd, fd, &sent_[i], i == 0 ? &user : nullptr));
    }
    for (auto& bridge : bridges_) {
      LineBridge* b = bridge.get();
      pacing_.Watch(b->InputFd(), [b] { b->Pump(); }, [b] { return b->HasPendingOutput(); }, [b] { b->Flush(); });
    }
    pacing_.Watch(StopSignalFd(), [] { throw SessionEnd{"stopped by a signal", kSignalStatusBase + StopSignal()}; });
    pacing_.Watch(TerminalEventFd(), [&user] {
      const TerminalEvents events = TakeTerminalEvents();
      if (events.continued) RawTerminal::Reenter();
      SizeUserSide(user);
      user.RequestRepaint();
    });
    if (ends.opens && ends.opens->Fd() >= 0) {
      PtyOpenWatch* opens = ends.opens.get();
      pacing_.Watch(opens->Fd(), [this, opens] {
        // A client attaching sees the screen at once, as if it had typed Ctrl-R.
        for (size_t port : opens->TakeOpened()) machine_->Line(port).SendFlowControlled(UserSide::kRepaintKey);
      });
    }
    pacing_.OnTimePassed([this] {
      for (auto& bridge : bridges_) bridge->Deliver();
    });
    pacing_.OnIdle([this] {
      for (auto& bridge : bridges_) bridge->Idle();
    });
    machine_->Platform().SetPacer(&pacing_);
    machine_->Platform().SetWaitLimit(UINT64_MAX);
    user.Boot(&machine_->Line(0), Com1TerminalType(nv));
    user_ = &user;
  }
  ~Boot() {
    if (machine_) machine_->Platform().SetPacer(nullptr);
    bridges_.clear();
  }

  [[noreturn]] void Run(const Options& options, std::span<const uint8_t> image) {
    const EFI_STATUS status = machine_->Boot(ImagePathFor(options), image);
    if (!machine_->Refusal().empty()) throw SessionEnd{"the loader refused the image: " + machine_->Refusal(), kFailure};
    if (EFI_ERROR(status)) throw SessionEnd{"the image's entry failed", kFailure};
    const std::vector<Console>& consoles = machine_->Consoles();
    if (consoles.empty()) {
      throw SessionEnd{std::string("no terminal started: redirection is off for every port in Setup. ") + kWayBack,
                       kFailure};
    }
    const bool com1 = std::any_of(consoles.begin(), consoles.end(), [](const Console& c) { return c.port == 0; });
    if (!com1 && terminal_) {
      user_->Banner({"COM1 shows nothing: redirection is off for COM1 in Setup.", "",
                     "Ways back: serial-console --reset-settings puts Setup back to the defaults;",
                     "or serial-console --pty, and Console settings from COM2 turns it on again."});
    }
    FrontPageContext context{machine_->SystemTable(), consoles, options.ports, &sent_};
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
  bool terminal_;
  UserSide* user_ = nullptr;
  std::vector<std::string> sent_;
  std::vector<std::unique_ptr<LineBridge>> bridges_;
};

void Say(const std::string& text) { std::fprintf(stderr, "serial-console: %s\n", text.c_str()); }

bool OpenPtys(const Options& options, FarEnds& ends) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < options.ports; ++i) {
    ends.ptys.push_back(std::make_unique<PtyPort>());
    if (!ends.ptys.back()->Ok()) {
      Say(ends.ptys.back()->Error());
      return false;
    }
    paths.push_back(ends.ptys.back()->Path());
    std::printf("COM%zu: %s\n", i + 1, paths.back().c_str());
  }
  ends.opens = std::make_unique<PtyOpenWatch>(paths);
  std::printf("Attach a terminal program to a port (picocom, screen, minicom, tio). Ctrl-C ends.\n");
  std::fflush(stdout);
  return true;
}

bool Utf8Locale() {
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// The recording and the log, opened before the terminal goes raw so that a
// failure is said where it can be read.
bool OpenSessionFiles(const Options& options, UserSide& user) {
  std::string error;
  unsigned columns = kRecordingColumns;
  unsigned rows = kRecordingRows;
  if (!options.pty) TerminalSize(STDOUT_FILENO, &columns, &rows);
  if (!options.record.empty() && !user.OpenRecording(options.record, columns, rows, error)) {
    Say(error);
    return false;
  }
  if (!options.log.empty() && !user.OpenLog(options.log, error)) {
    Say(error);
    return false;
  }
  return true;
}

}  // namespace

int RunInteractive(const Options& options) {
  NvStoreFile file(options.nvram.empty() ? NvStoreFile::DefaultPath() : options.nvram);
  if (std::string error; !file.Lock(error)) {
    Say(error);
    return kFailure;
  }
  NvStoreFile::Opened opened = file.Open();
  if (!opened.ok) {
    Say(opened.message);
    return kFailure;
  }
  if (!opened.message.empty()) Say(opened.message);
  if (options.reset_settings) {
    opened.store.Erase(host::SetupVariable::kName, gSetupVariableGuid);
    Say("Setup put back to the defaults in " + file.Path());
  }
  PrepareSetup(opened.store, {options.terminal_type, options.key_set, options.baud_code, {}, {}});
  if (std::string error; !file.Save(opened.store, &error)) {
    Say("cannot write the variable store: " + error);
    return kFailure;
  }

  if (options.ports > kSetupPortSlots) {
    Say("COM5 is a Super I/O port with no slot among Setup's four, so the terminal driver starts no terminal on "
        "it: its line stays silent");
  }
  InstallSignalHandlers();
  UserSide::Settings settings;
  settings.raw = options.raw;
  settings.utf8_terminal = Utf8Locale();
  FarEnds ends;
  if (options.pty) {
    if (!OpenPtys(options, ends)) return kFailure;
  } else {
    ends.terminal = true;
    settings.escape_key = options.escape_key;
    settings.status_line = true;
    Say("COM1 is on this terminal; " + ControlKeyName(options.escape_key) + " then q leaves.");
  }
  UserSide user(settings);
  if (!OpenSessionFiles(options, user)) return kFailure;
  std::unique_ptr<RawTerminal> raw;
  if (ends.terminal) {
    raw = std::make_unique<RawTerminal>(STDIN_FILENO);
    SizeUserSide(user);
    user.on_suspend = [] { Suspend(); };
  }

  // Read once; a file it cannot read is refused at the first boot with the loader's reason.
  const std::string image_path = ImagePathFor(options);
  const std::vector<uint8_t> image = image_path.empty() ? std::vector<uint8_t>{} : host::ReadImageFile(image_path).bytes;
  host::VariableStore store = opened.store;
  std::string reason;
  int status = 0;
  for (;;) {
    Boot boot(store, options, ends, file, user);
    try {
      boot.Run(options, image);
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
  for (const std::string& notice : user.Notices()) Say(notice);
  return status;
}

}  // namespace console
