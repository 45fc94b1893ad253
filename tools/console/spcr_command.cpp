// spcr and --dump-spcr: boots the machine with the user's variable store (read, not
// written) and reports the SPCR table the ACPI support protocol received.
#include <cstdio>
#include <fstream>

#include "tools/console/commands.h"
#include "tools/console/console_machine.h"
#include "tools/console/image_boot.h"
#include "tools/console/nv_store.h"
#include "tools/console/spcr_summary.h"

namespace console {

// Changes to Setup are made in the store in memory, and nothing here saves it back to the file.
// The result is 0 when the request was met and 1 otherwise.
int RunSpcr(const Options& options) {
  const NvStoreFile file(options.nvram.empty() ? NvStoreFile::DefaultPath() : options.nvram);
  NvStoreFile::Opened opened;
  // The default path is opened only if a file can be read there, while a path the user named is
  // opened regardless, so that its problems are reported.
  if (!options.nvram.empty() || std::ifstream(file.Path()).good()) opened = file.Open();
  // A store kept as a backup earns a message but the run goes on; only a failed open ends it.
  if (!opened.ok || opened.kept_as_backup) std::fprintf(stderr, "serial-console: %s\n", opened.message.c_str());
  if (!opened.ok) return 1;
  PrepareSetup(opened.store, {options.terminal_type, options.key_set, options.baud_code, {}, {}});
  ConsoleMachine machine(opened.store, options.ports, options.sio);
  const EFI_STATUS status = machine.Boot(ImagePathFor(options));
  // Tested before the status, so that the loader's own reason is printed rather than a bare code.
  if (!machine.Refusal().empty()) {
    std::fprintf(stderr, "serial-console: the loader refused the image: %s\n", machine.Refusal().c_str());
    return 1;
  }
  if (EFI_ERROR(status)) {
    std::fprintf(stderr, "serial-console: the image's entry failed with 0x%llX\n",
                 static_cast<unsigned long long>(status));
    return 1;
  }
  const auto table = FindAcpiTable(machine.Platform().BootServices(), "SPCR");
  if (!table) {
    std::printf("no SPCR table: the ACPI support protocol received none (is it enabled in Setup?)\n");
    // A missing table is a valid answer to a plain query, but a failure when a file was asked for.
    return options.dump_spcr.empty() ? 0 : 1;
  }
  std::printf("%s", SpcrSummary(*table).c_str());
  if (!options.dump_spcr.empty()) {
    std::ofstream out(options.dump_spcr, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(table->data()), static_cast<std::streamsize>(table->size()));
    // One test covers both steps: a stream that failed to open stays failed through the write.
    if (!out) {
      std::fprintf(stderr, "serial-console: cannot write %s\n", options.dump_spcr.c_str());
      return 1;
    }
    std::printf("written to %s\n", options.dump_spcr.c_str());
  }
  return 0;
}

}  // namespace console
