// The tool's commands; each returns the process's exit status.
#pragma once

#include "tools/console/options.h"

namespace console {

// keys: decodes standard input as the terminal would.
int RunKeys(const Options& options);
// render: prints the bytes OutputString put on the line.
int RunRender(const Options& options);
// spcr, and --dump-spcr: the table the OS would get.
int RunSpcr(const Options& options);
// The interactive tool (and --pty).
int RunInteractive(const Options& options);

}  // namespace console
