// OS hand-over: what the operating system will find. The SPCR table as the ACPI
// support protocol holds it (its fields, its bytes, whether its checksum holds) and
// the three serial port inventory variables.
#include <cstdio>

#include "include/uefi/simple_text_in.h"
#include "platform/inventory_variables.h"
#include "tools/console/front_page/front_page.h"
#include "tools/console/front_page/key_input.h"
#include "tools/console/front_page/screen.h"
#include "tools/console/spcr_summary.h"

namespace console {

namespace {

// Fields shown in two columns.
constexpr UINTN kColumns[] = {4, 41};
// Values start this far after their label's column, at 20 and 57.
constexpr UINTN kLabelWidth = 16;
constexpr UINTN kFirstRow = 3;
constexpr size_t kBytesPerLine = 16;

// Builds one line from a variable's attributes and raw bytes: attributes 7 and bytes 01 02 read
// "label (0x7): 01 02". Any error from GetVariable gives "label: none".
std::string InventoryLine(EFI_RUNTIME_SERVICES* rt, const host::InventoryVariable& v) {
  uint8_t data[64];
  // Goes in as the buffer's capacity and comes back as the length of the value, which bounds the
  // loop below.
  UINTN size = sizeof data;
  UINT32 attributes = 0;
  if (EFI_ERROR(rt->GetVariable(v.name, &v.guid, &attributes, &size, data))) return std::string(v.label) + ": none";
  // Holds the longest attribute text: eight hex digits make 14 characters and a terminator.
  char text[16];
  std::snprintf(text, sizeof text, " (0x%X):", attributes);
  std::string line = std::string(v.label) + text;
  for (UINTN i = 0; i < size; ++i) {
    std::snprintf(text, sizeof text, " %02X", data[i]);
    line += text;
  }
  return line;
}

// The fields that matter to the OS, without the header's.
bool Shown(const SpcrField& f) {
  // Matches on the label text, so these strings have to agree with the ones DescribeSpcr produces.
  return f.label != "Signature" && f.label != "Length" && f.label != "Checksum" && f.label != "OEM";
}

}  // namespace

void HandOverPage(const FrontPageContext& context, KeyInput& keys) {
  Screen screen(context.st);
  screen.Page("OS Hand-over", "Esc back");
  const std::optional<std::vector<uint8_t>> table = FindAcpiTable(context.st->BootServices, "SPCR");
  UINTN row = kFirstRow;
  if (!table) {
    screen.Text(kColumns[0], row++, kBad, "No SPCR table: the ACPI support protocol received none.");
  } else {
    const bool holds = ChecksumHolds(*table);
    screen.Text(kColumns[0], row, kTitle, "SPCR table, " + std::to_string(table->size()) + " bytes, checksum ");
    // The text before the verdict is 12 + 2 + 17 = 31 characters for a two-digit size; another
    // number of digits or another wording needs another offset.
    screen.Text(kColumns[0] + 31, row++, holds ? kGood : kBad, holds ? "holds" : "WRONG");
    size_t column = 0;
    for (const SpcrField& f : DescribeSpcr(*table)) {
      if (!Shown(f)) continue;
      // The full label with its colon is 24 characters, too long for the 16 of the label column.
      std::string label = f.label == "Global system interrupt" ? "GSI" : f.label;
      screen.Field(kColumns[column], row, kLabelWidth, kDim, label + ":");
      screen.Text(kColumns[column] + kLabelWidth, row, kNormal, f.value);
      // Alternates between left and right, moving down only after the right one. Fields skipped
      // above never reach this, so they leave no gap.
      column ^= 1;
      if (column == 0) ++row;
    }
    // An odd number of fields leaves the last row half filled; this steps past it, and the next
    // line adds a blank row.
    if (column != 0) ++row;
    ++row;
    for (const std::string& line : HexLines(*table, kBytesPerLine)) screen.Text(kColumns[0], row++, kNormal, line);
  }
  ++row;
  screen.Text(kColumns[0], row++, kTitle, "Serial port variables:");
  for (const host::InventoryVariable& v : host::kInventoryVariables) {
    screen.Text(kColumns[0], row++, kNormal, InventoryLine(context.st->RuntimeServices, v));
  }
  // Other keys are read and ignored; on Esc the page returns and the menu is drawn again.
  while (!keys.Next().Is(SCAN_ESC)) {
  }
}

}  // namespace console
