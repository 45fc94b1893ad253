// The firmware front page: a menu drawn through the system table's ConOut and driven
// by keys from the terminals' input protocols, as a boot manager's front page is.
// It uses the firmware's interfaces only (the system table's consoles and services,
// the key-position protocol, the variable services, the ACPI support protocol) and
// knows nothing of the driver behind them.
#pragma once

#include <string>
#include <vector>

#include "include/uefi/system_table.h"
#include "tools/console/console_machine.h"

namespace console {

struct FrontPageContext {
  EFI_SYSTEM_TABLE* st = nullptr;
  std::vector<Console> consoles;
  size_t ports = 0;
  // Per port, the bytes sent on the line that no key has been matched to yet (the
  // far end's side of the line; null when nobody records them).
  std::vector<std::string>* sent = nullptr;
};

// Shows the menu and its pages until a reset ends the boot; never returns. Each page
// is a function of its own file, declared beside the menu row that opens it
// (front_page.cpp).
[[noreturn]] void RunFrontPage(const FrontPageContext& context);

}  // namespace console
