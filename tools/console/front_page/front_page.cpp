/*
 * Draws a menu and runs the page chosen from it, over and over. RunFrontPage owns the selection
 * and the one KeyInput that it hands to every page; an entry's function runs to its end, and
 * returning from it leads back to a freshly drawn menu. The kMenu table drives the drawing, the
 * movement and the opening alike.
 */
#include "tools/console/front_page/front_page.h"

#include "include/uefi/runtime_services.h"
#include "include/uefi/simple_text_in.h"
#include "tools/console/front_page/key_input.h"
#include "tools/console/front_page/screen.h"

namespace console {

namespace {

struct MenuItem {
  const char* label;
  const char* description;
  void (*open)(const FrontPageContext&, KeyInput&);
};

// Takes the same parameters as a page so that it fits the menu table. ResetSystem does not return
// when it succeeds.
void Reboot(const FrontPageContext& context, KeyInput&) {
  context.st->RuntimeServices->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
}

}  // namespace

// The pages, each in its own file; a new page is that file and a row of the menu.
void KeyTesterPage(const FrontPageContext& context, KeyInput& keys);
void SettingsPage(const FrontPageContext& context, KeyInput& keys);
void HandOverPage(const FrontPageContext& context, KeyInput& keys);

namespace {

// The order here is the order on the screen, and the first row is selected at the start. Counts
// and positions come from the array's size.
constexpr MenuItem kMenu[] = {
    {"Key tester", "Each key as the firmware receives it, and which key set it needs", KeyTesterPage},
    {"Console settings", "Terminal type, key set, line settings and the SPCR table, per port", SettingsPage},
    {"OS hand-over", "The SPCR table and the serial port variables the OS will find", HandOverPage},
    {"Reboot", "Restart the machine: settings saved in Setup take effect", Reboot},
};
constexpr UINTN kMenuRow = 5;
constexpr UINTN kMenuColumn = 8;
constexpr UINTN kMenuWidth = 30;
constexpr char kHelp[] = "Up/Down select  Enter open  Ctrl-R repaint  ESC R ESC r ESC R reset";

// Entries stand on every other row: index 0 is on row 5 and index 3 on row 11.
void DrawItem(Screen& screen, size_t index, bool selected) {
  screen.Field(kMenuColumn, kMenuRow + 2 * index, kMenuWidth, selected ? kSelected : kNormal,
               std::string("  ") + kMenu[index].label);
}

void DrawDescription(Screen& screen, size_t index) {
  // Follows the length of the menu: four entries put the description on row 5 + 8 + 2 = 15, and a
  // fifth would move it to 17.
  const UINTN row = kMenuRow + 2 * std::size(kMenu) + 2;
  screen.Field(kMenuColumn, row, screen.Right() - kMenuColumn, kDim, kMenu[index].description);
}

void DrawMenu(Screen& screen, const FrontPageContext& context, size_t selected) {
  screen.Page("Serial Console Front Page", kHelp);
  screen.Text(kMenuColumn, 3, kNormal,
              "Firmware console on " + std::to_string(context.consoles.size()) + " serial terminal" +
                  (context.consoles.size() == 1 ? "" : "s"));
  for (size_t i = 0; i < std::size(kMenu); ++i) DrawItem(screen, i, i == selected);
  DrawDescription(screen, selected);
}

}  // namespace

void RunFrontPage(const FrontPageContext& context) {
  KeyInput keys(context.st->BootServices, context.consoles);
  // Declared outside the loop, so the entry just used is still selected when its page returns.
  size_t selected = 0;
  for (;;) {
    // Made anew and drawn in full on each round, because the page that ran has drawn over the
    // menu.
    Screen screen(context.st);
    DrawMenu(screen, context, selected);
    for (bool open = false; !open;) {
      const KeyEvent key = keys.Next();
      const size_t before = selected;
      // Adding the size before subtracting keeps the unsigned value from going below zero: with
      // four entries, up from 0 gives (0 + 3) % 4 = 3, and down from 3 gives 0.
      if (key.Is(SCAN_UP)) selected = (selected + std::size(kMenu) - 1) % std::size(kMenu);
      if (key.Is(SCAN_DOWN)) selected = (selected + 1) % std::size(kMenu);
      if (key.Is(SCAN_HOME)) selected = 0;
      if (key.Is(SCAN_END)) selected = std::size(kMenu) - 1;
      // Only the two entries that changed and the description are redrawn, which keeps the traffic
      // on a serial line small.
      if (selected != before) {
        DrawItem(screen, before, false);
        DrawItem(screen, selected, true);
        DrawDescription(screen, selected);
      }
      open = key.IsChar(u'\r');
    }
    kMenu[selected].open(context, keys);
  }
}

}  // namespace console
