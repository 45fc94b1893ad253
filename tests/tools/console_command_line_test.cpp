// The console tool's command line: what each option does, and that a wrong one is
// named in the message.
#include <gtest/gtest.h>

#include "platform/firmware/setup_variable.h"
#include "tools/console/options.h"

namespace {

using console::Command;
using console::ParseOptions;

// Options are read only after the parse is known to have succeeded: an empty error string means
// success, and the ASSERT ends the test there so that a failed parse is not reported again as a
// run of wrong values.
TEST(ConsoleCommandLine, DefaultsAndValues) {
  const auto none = ParseOptions({});
  ASSERT_EQ(none.error, "");
  EXPECT_EQ(none.options.command, Command::Interactive);
  EXPECT_EQ(none.options.ports, 2u);
  // With no --key-set the field tests false, which keeps "not given" apart from a set that was
  // asked for, such as 0x20 below.
  EXPECT_FALSE(none.options.key_set);
  EXPECT_EQ(none.options.sio, host::SuperIoProtocols::Logical);

  // Values come both as the next argument and after an equals sign. --pty takes none, so the --sio
  // behind it must be read as an option of its own, with pi as its value.
  const auto full = ParseOptions({"--ports", "5", "--baud=9600", "--terminal-type", "pc-ansi", "--key-set",
                                  "0x20", "--nvram", "/x", "--image", "a.efi", "--pty", "--sio", "pi"});
  ASSERT_EQ(full.error, "");
  EXPECT_EQ(full.options.ports, 5u);
  // The rate is kept as the setup variable's code, not as the number 9600; the terminal type is
  // converted in the same way.
  EXPECT_EQ(full.options.baud_code, host::setup_baud::k9600);
  EXPECT_EQ(full.options.terminal_type, host::setup_terminal::kPcAnsi);
  EXPECT_EQ(full.options.key_set, 0x20);
  EXPECT_EQ(full.options.nvram, "/x");
  EXPECT_EQ(full.options.image, "a.efi");
  EXPECT_TRUE(full.options.pty);
  EXPECT_EQ(full.options.sio, host::SuperIoProtocols::Pi);
  EXPECT_EQ(ParseOptions({"--sio=both"}).options.sio, host::SuperIoProtocols::Both);
}

TEST(ConsoleCommandLine, SessionOptions) {
  const auto session = ParseOptions({"--record", "s.cast", "--log=s.log", "--raw", "--reset-settings"});
  ASSERT_EQ(session.error, "");
  EXPECT_EQ(session.options.record, "s.cast");
  EXPECT_EQ(session.options.log, "s.log");
  EXPECT_TRUE(session.options.raw);
  EXPECT_TRUE(session.options.reset_settings);
  // 0x1D is Ctrl-]: the code of ], 0x5D, with only its low five bits kept.
  EXPECT_EQ(ParseOptions({}).options.escape_key, 0x1D);
  // Every spelling must give one byte, whatever the case of the letter: a is 0x61 and A is 0x41,
  // and the low five bits of both are 0x01.
  for (const char* ctrl_a : {"C-a", "Ctrl-A", "^A", "0x01"}) {
    EXPECT_EQ(ParseOptions({"--escape-key", ctrl_a}).options.escape_key, 0x01) << ctrl_a;
  }
  EXPECT_EQ(ParseOptions({"--escape-key", "^]"}).options.escape_key, 0x1D);
}

TEST(ConsoleCommandLine, Commands) {
  EXPECT_EQ(ParseOptions({"keys", "--root", "basic"}).options.command, Command::Keys);
  EXPECT_TRUE(ParseOptions({"keys", "--root", "basic"}).options.basic_root);
  // The 2 belongs to --mode, so the text to send is the argument after it, and its non-ASCII bytes
  // come through unchanged.
  const auto render = ParseOptions({"render", "--mode", "2", "héllo"});
  ASSERT_EQ(render.error, "");
  EXPECT_EQ(render.options.text, "héllo");
  EXPECT_EQ(render.options.mode, 2u);
  // Parsing does not stop at --help; a wrong option after it is still an error.
  EXPECT_EQ(ParseOptions({"--help", "--bogus-after-help"}).error, "unknown option '--bogus-after-help'");
  EXPECT_EQ(ParseOptions({"--version"}).options.command, Command::Version);
}

TEST(ConsoleCommandLine, BadInputSaysWhatIsWrong) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Null means that some error is required but its wording is left open.
    const char* error;
  };
  // Numeric cases sit just outside their range where they can: 0 and 6 around 1 to 5, and 0x100,
  // one more than eight bits hold.
  const Case cases[] = {
      {"unknown option", {"--colour"}, "unknown option '--colour'"},
      {"ports too many", {"--ports", "6"}, "--ports takes a number from 1 to 5, not '6'"},
      {"ports zero", {"--ports=0"}, "--ports takes a number from 1 to 5, not '0'"},
      {"ports not a number", {"--ports", "two"}, "--ports takes a number from 1 to 5, not 'two'"},
      {"missing value", {"--baud"}, "--baud needs a value"},
      {"sio kind", {"--sio", "isa"}, "--sio takes logical, pi or both, not 'isa'"},
      {"odd baud", {"--baud", "1200"}, "--baud takes 9600, 19200, 38400, 57600 or 115200, not '1200'"},
      {"terminal type", {"--terminal-type", "vt52"}, "unknown terminal type 'vt52' (vt100, vt100+, vt-utf8 or pc-ansi)"},
      {"key set too big", {"--key-set", "0x100"}, nullptr},
      {"flag with value", {"--pty=yes"}, "--pty takes no value"},
      {"unknown command", {"paint"}, "unknown command 'paint' (keys, render or spcr)"},
      {"render without text", {"render"}, "render takes one text to send"},
      {"stray argument", {"keys", "extra"}, "unexpected argument 'extra'"},
      {"bad mode", {"render", "--mode", "3", "x"},
       "--mode takes 0 (80x25) or 2 (100x31; the driver never offers mode 1, 80x50), not '3'"},
      {"mode never offered", {"render", "--mode", "1", "x"},
       "--mode takes 0 (80x25) or 2 (100x31; the driver never offers mode 1, 80x50), not '1'"},
      {"bad root", {"keys", "--root", "long"}, "--root takes short or basic, not 'long'"},
      {"printable escape key", {"--escape-key", "q"}, "--escape-key takes a control key (C-], ^A, 0x1d), not 'q'"},
      {"escape key code too big", {"--escape-key", "0x41"},
       "--escape-key takes a control key (C-], ^A, 0x1d), not '0x41'"},
  };
  for (const Case& c : cases) {
    const auto result = ParseOptions(c.args);
    if (c.error == nullptr) {
      EXPECT_NE(result.error, "") << c.name;
    } else {
      EXPECT_EQ(result.error, c.error) << c.name;
    }
  }
}

TEST(ConsoleCommandLine, PathsThatNameNoFileAreBadPaths) {
  // Fills the options directly, without ParseOptions, so that a result depends on these two paths
  // alone.
  auto with = [](std::string image, std::string nvram) {
    console::Options o;
    o.image = std::move(image);
    o.nvram = std::move(nvram);
    return console::CheckPaths(o);
  };
  // An empty path means none was given and is not looked up.
  EXPECT_EQ(with("", ""), "");
  EXPECT_EQ(with("/tmp", ""), "the image /tmp is a directory");
  EXPECT_EQ(with("/no/such.efi", ""), "cannot read the image /no/such.efi: No such file or directory");
  EXPECT_EQ(with("/dev/zero", ""), "") << "a device is the loader's to refuse";
  EXPECT_EQ(with("", "/tmp"), "the variable store /tmp is a directory; --nvram takes the store's file");
  // A missing file is an error for the image, which has to be read, but not for the store, even
  // though the directory /no/such is missing too.
  EXPECT_EQ(with("", "/no/such/nvram"), "") << "a store that is not there yet is made";
}

}  // namespace
