// Console settings: the redirection options of each port and the SPCR table's, as the
// platform's setup program keeps them in the Setup variable. Changes are made on a
// copy and written with Save; the driver reads Setup when it starts a terminal, so
// they take effect at the next boot.
#include <cstdio>
#include <string>
#include <vector>

#include "include/uefi/serial_io.h"
#include "include/uefi/simple_text_in.h"
#include "platform/firmware/setup_variable.h"
#include "terminal/terminal_types.h"
#include "tools/console/front_page/front_page.h"
#include "tools/console/front_page/key_input.h"
#include "tools/console/front_page/screen.h"
#include "tools/console/front_page/setup_access.h"
#include "tools/console/key_sets.h"

namespace console {

namespace {

namespace off = host::setup_offset;

// One setting a field can take: the byte stored in Setup and the text shown for it. Step goes
// through a list in its own order, so the order of entries is the order the arrow keys give.
struct Choice {
  uint8_t value;
  std::string name;
};
using Choices = std::vector<Choice>;

const Choices kOnOff = {{0, "off"}, {1, "on"}};
namespace terminal = host::setup_terminal;
namespace baud = host::setup_baud;
namespace flow = host::setup_flow;
namespace spcr_flow = host::setup_spcr_flow;
// Setup numbers the types as the terminal's type table does; a type added there is
// offered here too.
Choices TerminalTypeChoices() {
  Choices choices;
  for (uint8_t type = 0; type < TerminalTypeCount; type++) choices.push_back({type, TerminalTypeTable[type].Name});
  return choices;
}
const Choices kTerminalTypes = TerminalTypeChoices();
// The list above stores a type's table index as its Setup byte. If the two numberings drifted
// apart, the page would show one type and save another.
static_assert(terminal::kVt100 == TerminalTypeVt100 && terminal::kVt100Plus == TerminalTypeVt100Plus &&
              terminal::kVtUtf8 == TerminalTypeVtUtf8 && terminal::kPcAnsi == TerminalTypePcAnsi);
// The stored value is a one-byte Setup code, not the rate itself: 115200 would not fit in a
// uint8_t.
const Choices kBaudRates = {{baud::kDefault, "port default"}, {baud::k9600, "9600"},   {baud::k19200, "19200"},
                            {baud::k38400, "38400"},          {baud::k57600, "57600"}, {baud::k115200, "115200"}};
const Choices kDataBits = {{7, "7"}, {8, "8"}};
const Choices kParity = {{NoParity, "none"}, {EvenParity, "even"}, {OddParity, "odd"}};
const Choices kStopBits = {{OneStopBit, "1"}, {OneFiveStopBits, "1.5"}, {TwoStopBits, "2"}};
const Choices kFlowControl = {{flow::kNone, "none"}, {flow::kHardware, "hardware (RTS/CTS)"}};
// The SPCR table's byte is a mask of the table's own flow-control bits, not a port's code.
const Choices kSpcrFlowControl = {{spcr_flow::kNone, "none"}, {spcr_flow::kRtsCts, "RTS/CTS"}};
const Choices kSpcrPorts = {{0, "COM1"}, {1, "COM2"}, {2, "COM3"}, {3, "COM4"}};

// Each key set alone, then the masks worth offering together: rxvt with SCO, the
// recommended one, it and the SCO set, and every set. Built from the escape tables' masks,
// so a key set added there is offered here too.
Choice MaskChoice(unsigned mask, const char* note = "") {
  // The longest note in use makes 4 + 14 characters and the terminator; snprintf would cut a note
  // that did not fit.
  char text[32];
  std::snprintf(text, sizeof text, "0x%02X%s", mask, note);
  return {static_cast<uint8_t>(mask), text};
}
Choices KeySetChoices() {
  Choices choices;
  // Bits absent from the full mask are skipped: a full mask of 0x05 would offer 0x01 and 0x04 but
  // not 0x02.
  for (unsigned bit = 1; bit <= kAllKeySetBits; bit <<= 1) {
    if ((kAllKeySetBits & bit) != 0) choices.push_back(MaskChoice(bit));
  }
  // Masks should differ from those already listed. Only the byte is kept, so Step takes a repeated
  // value for its last entry and going right would skip whatever lies between the two.
  choices.push_back(MaskChoice(KEY_SET_RXVT | KEY_SET_SCO));
  choices.push_back(MaskChoice(kDefaultKeySet, " (recommended)"));
  choices.push_back(MaskChoice(kDefaultKeySet | KEY_SET_SCO));
  choices.push_back(MaskChoice(kAllKeySetBits));
  return choices;
}
const Choices kKeySets = KeySetChoices();

// A row of the page: a Setup field (per port, or of the SPCR table) and its choices.
struct Row {
  const char* label;
  // For a per-port field this is the first port's byte; the other ports' bytes follow it one by
  // one.
  size_t offset;
  bool per_port;
  const Choices* choices;
};
// Entry i is drawn as page row i + 1, because row 0 is the port chooser. The Save row moves down
// by itself when an entry is added.
const Row kRows[] = {
    {"Terminal type", off::kPortTerminalType, true, &kTerminalTypes},
    {"Key set", off::kPortKeySet, true, &kKeySets},
    {"Single-character escape keys", off::kPortEscapeKeys, true, &kOnOff},
    {"Plain-text output", off::kPortPlainText, true, &kOnOff},
    {"Wide mode (132 columns)", off::kPortWideMode, true, &kOnOff},
    {"Baud rate", off::kPortBaudRate, true, &kBaudRates},
    {"Data bits", off::kPortDataBits, true, &kDataBits},
    {"Parity", off::kPortParity, true, &kParity},
    {"Stop bits", off::kPortStopBits, true, &kStopBits},
    {"Flow control", off::kPortFlowControl, true, &kFlowControl},
    {"Redirection", off::kPortRedirection, true, &kOnOff},
    {"SPCR table for the OS", off::kSpcrEnable, false, &kOnOff},
    {"SPCR port", off::kSpcrPort, false, &kSpcrPorts},
    {"SPCR terminal type", off::kSpcrTerminalType, false, &kTerminalTypes},
    {"SPCR baud rate", off::kSpcrBaudRate, false, &kBaudRates},
    {"SPCR flow control", off::kSpcrFlowControl, false, &kSpcrFlowControl},
};
// A per-port offset is counted up by the port number, so this cap keeps the page within a field's
// four bytes.
constexpr size_t kSlots = 4;
// Row 0 chooses the port; then the fields; the last row saves.
constexpr size_t kPortRow = 0;
// With 16 fields, rows 1 to 16 are the fields and row 17 is Save.
constexpr size_t kSaveRow = std::size(kRows) + 1;
constexpr UINTN kFirstRow = 3;
constexpr UINTN kLabelColumn = 6;
constexpr UINTN kValueColumn = 40;
constexpr UINTN kValueWidth = 24;

// A byte that no choice lists is shown in hex, so 0x05 in an on/off field reads "0x05" and is left
// alone until the user changes it.
std::string NameOf(const Choices& choices, uint8_t value) {
  for (const Choice& c : choices) {
    if (c.value == value) return c.name;
  }
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// The value next to this one, wrapping at both ends. The size is added before the direction so
// that the unsigned sum can't drop below zero: from entry 0 of 4, left gives (0 + 4 - 1) % 4 = 3.
// A value not in the list goes to the first choice in either direction. The list must not be
// empty.
uint8_t Step(const Choices& choices, uint8_t value, int direction) {
  size_t at = choices.size();
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].value == value) at = i;
  }
  if (at == choices.size()) return choices.front().value;
  return choices[(at + choices.size() + direction) % choices.size()].value;
}

// Holds the edits of every port in one copy, so switching ports loses none of them; leaving with
// Esc drops whatever was not saved.
class SettingsEditor {
 public:
  SettingsEditor(const FrontPageContext& context, SetupData setup)
      : context_(context), screen_(context.st), setup_(std::move(setup)), saved_(setup_) {
    // Change takes a remainder by this count, so the context must have at least one port.
    ports_ = std::min(context.ports, kSlots);
  }

  void Run(KeyInput& keys);

 private:
  size_t Offset(const Row& row) const { return row.offset + (row.per_port ? port_ : 0); }
  void DrawAll();
  void DrawRow(size_t row);
  void Status(const std::string& text, UINTN attribute);
  void Change(int direction);

  const FrontPageContext& context_;
  Screen screen_;
  // Must stay declared before saved_, which the constructor copies from it after the move.
  SetupData setup_;
  // Setup as last read or successfully written; a byte that differs from it gets a star.
  SetupData saved_;
  size_t ports_ = 1;
  size_t port_ = 0;
  size_t selected_ = 1;
};

void SettingsEditor::DrawRow(size_t row) {
  const UINTN y = kFirstRow + row + (row == kSaveRow ? 1 : 0);
  const bool on = row == selected_;
  if (row == kPortRow) {
    screen_.Field(kLabelColumn - 2, y, kValueColumn - kLabelColumn, kTitle, "Settings of port");
    screen_.Field(kValueColumn, y, kValueWidth, on ? kSelected : kNormal, "< COM" + std::to_string(port_ + 1) + " >");
    return;
  }
  if (row == kSaveRow) {
    screen_.Field(kValueColumn, y, kValueWidth, on ? kSelected : kNormal, "[ Save ]");
    return;
  }
  const Row& r = kRows[row - 1];
  const size_t offset = Offset(r);
  // Compared for the port on view only, so another port's unsaved changes show once that port is
  // chosen.
  const bool changed = setup_.At(offset) != saved_.At(offset);
  screen_.Field(kLabelColumn, y, kValueColumn - kLabelColumn, kNormal, std::string(changed ? "* " : "  ") + r.label);
  const std::string value = NameOf(*r.choices, setup_.At(offset));
  screen_.Field(kValueColumn, y, kValueWidth, on ? kSelected : kNormal, on ? "< " + value + " >" : "  " + value);
}

void SettingsEditor::DrawAll() {
  screen_.Page("Console Settings",
               "Up/Down field  Left/Right change  Enter on Save writes Setup  Esc back");
  for (size_t row = 0; row <= kSaveRow; ++row) DrawRow(row);
}

void SettingsEditor::Status(const std::string& text, UINTN attribute) {
  screen_.Field(kLabelColumn, screen_.Bottom(), screen_.Right() - kLabelColumn, attribute, text);
}

// On the port row this changes which port is on view, and every per-port value with it, hence the
// full redraw. On a field it changes one byte of the copy.
void SettingsEditor::Change(int direction) {
  if (selected_ == kPortRow) {
    port_ = (port_ + ports_ + direction) % ports_;
    DrawAll();
    return;
  }
  if (selected_ == kSaveRow) return;
  const Row& r = kRows[selected_ - 1];
  const size_t offset = Offset(r);
  // At reads a byte past the end as 0, so such a field is still drawn, but it can't be changed and
  // the variable keeps its size.
  if (offset >= setup_.bytes.size()) return;
  setup_.bytes[offset] = Step(*r.choices, setup_.bytes[offset], direction);
  DrawRow(selected_);
}

void SettingsEditor::Run(KeyInput& keys) {
  DrawAll();
  for (;;) {
    const KeyEvent key = keys.Next();
    const size_t before = selected_;
    if (key.Is(SCAN_ESC)) return;
    // Adding 17 modulo 18 is one step up without going negative: 5 becomes 4, and 0 wraps to Save.
    if (key.Is(SCAN_UP)) selected_ = (selected_ + kSaveRow) % (kSaveRow + 1);
    if (key.Is(SCAN_DOWN)) selected_ = (selected_ + 1) % (kSaveRow + 1);
    if (key.Is(SCAN_LEFT)) Change(-1);
    // Enter acts as Right everywhere but on Save, where the next test handles it.
    if (key.Is(SCAN_RIGHT) || (key.IsChar(u'\r') && selected_ != kSaveRow)) Change(+1);
    if (key.IsChar(u'\r') && selected_ == kSaveRow) {
      const EFI_STATUS status = WriteSetup(context_.st->RuntimeServices, setup_);
      if (EFI_ERROR(status)) {
        Status("Setup could not be written", kBad);
      } else {
        // Only after a successful write, so that a failed one leaves the stars and the edits in
        // place. The message comes after DrawAll, which clears the screen.
        saved_ = setup_;
        DrawAll();
        Status("Saved in Setup: takes effect at the next boot (Reboot on the menu).", kGood);
      }
    }
    // Moving the selection alters just the row left and the row entered.
    if (selected_ != before) {
      DrawRow(before);
      DrawRow(selected_);
    }
  }
}

}  // namespace

void SettingsPage(const FrontPageContext& context, KeyInput& keys) {
  std::optional<SetupData> setup = ReadSetup(context.st->RuntimeServices);
  if (!setup) {
    Screen screen(context.st);
    screen.Page("Console Settings", "Esc back");
    screen.Text(6, 4, kBad, "The platform has no Setup variable.");
    while (!keys.Next().Is(SCAN_ESC)) {
    }
    return;
  }
  SettingsEditor(context, std::move(*setup)).Run(keys);
}

}  // namespace console
