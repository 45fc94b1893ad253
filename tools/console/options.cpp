/*
 * Turns the command line into an Options value or an error text. ParseOptions separates options
 * from positional words, finds each option in the table of Rules() and lets its setter check and
 * store the value; the positional words then choose the subcommand and its text. A setter returns
 * an empty string on success, and the first error ends the parse. CheckPaths asks the file system
 * about the paths in a step of its own, after parsing. ImagePathFor and BaudRateOf translate
 * stored settings for the code that uses them.
 */
#include "tools/console/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cctype>
#include <charconv>
#include <functional>
#include <map>

#include "platform/firmware/setup_variable.h"
#include "tools/console/image_boot.h"
#include "terminal/terminal_types.h"
#include "tools/console/key_sets.h"

namespace console {

namespace {

// A terminal type's name on the command line: the name the settings show, in lower
// case. Setup numbers the types as the type table does.
std::string CommandLineName(uint8_t type) {
  std::string name = TerminalTypeTable[type].Name;
  // tolower is defined only for values of unsigned char and EOF, so a char that may be negative is
  // converted first.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Every type's name, in the order of the type numbers, the last one after `last`.
std::string TerminalTypeNames(const char* last) {
  std::string names;
  for (uint8_t type = 0; type < TerminalTypeCount; type++) {
    // The separator goes in front of each name but the first. With " or " as `last`, three names
    // a, b and c give "a, b or c".
    if (type != 0) names += type + 1 == TerminalTypeCount ? last : ", ";
    names += CommandLineName(type);
  }
  return names;
}

struct BaudCode {
  uint32_t rate;
  uint8_t code;
};
// The rates Setup can name, with their codes.
constexpr BaudCode kBaudCodes[] = {{9600, host::setup_baud::k9600},
                                   {19200, host::setup_baud::k19200},
                                   {38400, host::setup_baud::k38400},
                                   {57600, host::setup_baud::k57600},
                                   {115200, host::setup_baud::k115200}};

// The limit is also written out in the message of SetPorts and in UsageText, which have to change
// with it.
constexpr size_t kMaxPorts = 5;
// The 100x31 text mode. SetMode accepts this and 0.
constexpr uint32_t kWideMode = 2;

// Reads decimal, or hexadecimal after 0x: "0x1d" is 29, while "010" is 10, as a leading zero does
// not mean octal. Signs, spaces and trailing characters give nullopt.
std::optional<uint64_t> ParseNumber(const std::string& text) {
  int base = 10;
  std::string_view digits = text;
  // A bare "0x" is too short for this test; it is read as decimal and refused because the x is
  // left over.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // ec reports a missing digit or a value beyond 64 bits, and the comparison of end refuses text
  // such as "12k" that only starts with a number.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

std::optional<uint8_t> ParseTerminalType(const std::string& text) {
  for (uint8_t type = 0; type < TerminalTypeCount; type++) {
    // The comparison is exact, so a name typed in capitals is not recognized.
    if (text == CommandLineName(type)) return type;
  }
  return std::nullopt;
}

// One option: whether it takes a value, and what it does with it. Returns an error
// text, empty when the value is good.
struct OptionRule {
  bool takes_value;
  std::function<std::string(Options&, const std::string&)> apply;
};

std::string SetPorts(Options& o, const std::string& v) {
  auto n = ParseNumber(v);
  // The optional is tested first, so it is not dereferenced when the text was no number.
  if (!n || *n < 1 || *n > kMaxPorts) return "--ports takes a number from 1 to 5, not '" + v + "'";
  o.ports = *n;
  return {};
}

struct SioChoice {
  const char* name;
  host::SuperIoProtocols protocols;
};
// A new choice also needs its name in the message of SetSio and in UsageText.
constexpr SioChoice kSioChoices[] = {
    {"logical", host::SuperIoProtocols::Logical}, {"pi", host::SuperIoProtocols::Pi}, {"both", host::SuperIoProtocols::Both}};

std::string SetSio(Options& o, const std::string& v) {
  for (const SioChoice& choice : kSioChoices) {
    if (v == choice.name) {
      o.sio = choice.protocols;
      return {};
    }
  }
  return "--sio takes logical, pi or both, not '" + v + "'";
}

std::string SetBaud(Options& o, const std::string& v) {
  auto n = ParseNumber(v);
  // Text that is no number matches no rate and ends at the same message as an unsupported one.
  for (const BaudCode& b : kBaudCodes) {
    if (n && *n == b.rate) {
      // Setup's code is stored, not the rate; BaudRateOf turns it back.
      o.baud_code = b.code;
      return {};
    }
  }
  return "--baud takes 9600, 19200, 38400, 57600 or 115200, not '" + v + "'";
}

std::string SetTerminalType(Options& o, const std::string& v) {
  auto type = ParseTerminalType(v);
  // The list comes from the type table, so the message follows the table when types are added.
  if (!type) return "unknown terminal type '" + v + "' (" + TerminalTypeNames(" or ") + ")";
  o.terminal_type = type;
  return {};
}

std::string SetKeySet(Options& o, const std::string& v) {
  auto n = ParseNumber(v);
  // The range is tested on the 64-bit value, since the cast below would turn 0x120 into 0x20.
  if (!n || *n > kAllKeySetBits) {
    char range[8];
    std::snprintf(range, sizeof range, "0x%02X", kAllKeySetBits);
    return "--key-set takes a mask from 0 to " + std::string(range) + ", not '" + v + "'";
  }
  o.key_set = static_cast<uint8_t>(*n);
  return {};
}

std::string SetRoot(Options& o, const std::string& v) {
  if (v != "short" && v != "basic") return "--root takes short or basic, not '" + v + "'";
  // Assigned for both words, so a later --root short takes back an earlier --root basic.
  o.basic_root = v == "basic";
  return {};
}

std::string SetMode(Options& o, const std::string& v) {
  auto n = ParseNumber(v);
  // The driver never offers mode 1 (80x50): SetMode refuses it as firmware would.
  if (!n || (*n != 0 && *n != kWideMode)) {
    return "--mode takes 0 (80x25) or 2 (100x31; the driver never offers mode 1, 80x50), not '" + v + "'";
  }
  o.mode = static_cast<uint32_t>(*n);
  return {};
}

// A control key: "C-]", "Ctrl-]", "^]", or its code ("0x1d").
std::string SetEscapeKey(Options& o, const std::string& v) {
  // Flipping this bit turns a capital letter or one of the signs next to it into its control code:
  // ']' is 0x5D and gives 0x1D, 'A' is 0x41 and gives 0x01.
  constexpr uint8_t kControlBase = 0x40;
  constexpr uint8_t kFirstPrintable = 0x20;
  // Covers the numeric form; a prefixed form is no number, so it starts out empty here and is
  // filled in by the loop.
  std::optional<uint64_t> code = ParseNumber(v);
  for (const char* prefix : {"C-", "c-", "Ctrl-", "ctrl-", "CTRL-", "^"}) {
    const std::string p = prefix;
    // Exactly one character must follow the prefix, so "C-" and "C-ab" do not match.
    if (v.size() == p.size() + 1 && v.compare(0, p.size(), p) == 0) {
      // Upper case first, so that C-a and C-A give the same code.
      const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(v.back())));
      code = static_cast<uint8_t>(key) ^ kControlBase;
    }
  }
  // Also catches prefixed keys without a usable control code: "^@" gives 0, "^?" gives 0x7F and
  // "^1" gives 0x71. All three are refused.
  if (!code || *code == 0 || *code >= kFirstPrintable) {
    return "--escape-key takes a control key (C-], ^A, 0x1d), not '" + v + "'";
  }
  o.escape_key = static_cast<uint8_t>(*code);
  return {};
}

const std::map<std::string, OptionRule>& Rules() {
  // Built on the first call and shared after that. ParseOptions compares an iterator from one call
  // with end() from another, which works only because both refer to the same map.
  static const std::map<std::string, OptionRule> rules = {
      {"--ports", {true, SetPorts}},
      {"--sio", {true, SetSio}},
      {"--baud", {true, SetBaud}},
      {"--terminal-type", {true, SetTerminalType}},
      {"--type", {true, SetTerminalType}},
      {"--key-set", {true, SetKeySet}},
      {"--root", {true, SetRoot}},
      {"--mode", {true, SetMode}},
      {"--image", {true, [](Options& o, const std::string& v) { o.image = v; return std::string(); }}},
      {"--nvram", {true, [](Options& o, const std::string& v) { o.nvram = v; return std::string(); }}},
      {"--dump-spcr", {true, [](Options& o, const std::string& v) { o.dump_spcr = v; return std::string(); }}},
      {"--record", {true, [](Options& o, const std::string& v) { o.record = v; return std::string(); }}},
      {"--log", {true, [](Options& o, const std::string& v) { o.log = v; return std::string(); }}},
      {"--escape-key", {true, SetEscapeKey}},
      {"--raw", {false, [](Options& o, const std::string&) { o.raw = true; return std::string(); }}},
      {"--reset-settings", {false, [](Options& o, const std::string&) { o.reset_settings = true; return std::string(); }}},
      {"--host-build", {false, [](Options& o, const std::string&) { o.host_build = true; return std::string(); }}},
      {"--pty", {false, [](Options& o, const std::string&) { o.pty = true; return std::string(); }}},
      {"--help", {false, [](Options& o, const std::string&) { o.command = Command::Help; return std::string(); }}},
      {"--version", {false, [](Options& o, const std::string&) { o.command = Command::Version; return std::string(); }}},
  };
  return rules;
}

const std::map<std::string, Command> kSubcommands = {
    {"keys", Command::Keys}, {"render", Command::Render}, {"spcr", Command::Spcr}};

}  // namespace

std::string CheckPaths(const Options& options) {
  struct stat st {};
  if (!options.image.empty()) {
    // access is asked only when stat succeeded, so errno belongs to the call that failed.
    if (stat(options.image.c_str(), &st) != 0 || access(options.image.c_str(), R_OK) != 0) {
      return "cannot read the image " + options.image + ": " + std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode)) return "the image " + options.image + " is a directory";
  }
  // A store that does not exist passes, because NvStoreFile::Open starts such a machine with an
  // empty one.
  if (!options.nvram.empty() && stat(options.nvram.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return "the variable store " + options.nvram + " is a directory; --nvram takes the store's file";
  }
  return {};
}

std::string ImagePathFor(const Options& options) {
  // An empty path stands for the host build, and --host-build wins over an --image given with it.
  if (options.host_build) return {};
  return options.image.empty() ? kDefaultImagePath : options.image;
}

uint32_t BaudRateOf(uint8_t code) {
  for (const BaudCode& b : kBaudCodes) {
    if (b.code == code) return b.rate;
  }
  // No listed rate is 0, so 0 tells the caller that the code is unknown.
  return 0;
}

// On an error the options hold whatever was set up to that point, so callers have to look at error
// first.
ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Words with a single dash count as positional, and so does "--" itself; it does not end the
    // options.
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0 || arg == "--") {
      positional.push_back(arg);
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    // Only the first equals sign separates: "--log=a=b" gives the value "a=b". "--log=" gives an
    // empty value, which still counts as given.
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    auto rule = Rules().find(name);
    if (rule == Rules().end()) {
      result.error = "unknown option '" + name + "'";
      return result;
    }
    // Without an equals sign the next argument is the value whatever it looks like, so "--log
    // --raw" names a log file "--raw".
    if (rule->second.takes_value && !value) {
      if (i + 1 >= args.size()) {
        result.error = name + " needs a value";
        return result;
      }
      // Advancing i here keeps the loop from reading the value again as an argument.
      value = args[++i];
    } else if (!rule->second.takes_value && value) {
      result.error = name + " takes no value";
      return result;
    }
    // Setters run in the order of the arguments, so the last of several equal options decides.
    // Options without a value get an empty string, which they ignore.
    result.error = rule->second.apply(o, value.value_or(""));
    if (!result.error.empty()) return result;
  }
  // Returning here keeps a subcommand from replacing Help or Version, and leaves stray words
  // unreported when help is asked for.
  if (o.command == Command::Help || o.command == Command::Version) return result;
  if (!positional.empty()) {
    // The first positional word is the command wherever it stands among the options, so "--pty
    // spcr" and "spcr --pty" mean the same.
    auto sub = kSubcommands.find(positional.front());
    if (sub == kSubcommands.end()) {
      result.error = "unknown command '" + positional.front() + "' (keys, render or spcr)";
      return result;
    }
    o.command = sub->second;
    // What remains are the command's own arguments.
    positional.erase(positional.begin());
  }
  if (o.command == Command::Render) {
    // A text with spaces has to be quoted in the shell, or it arrives as several words and is
    // refused.
    if (positional.size() != 1) {
      result.error = "render takes one text to send";
      return result;
    }
    o.text = positional.front();
  } else if (!positional.empty()) {
    result.error = "unexpected argument '" + positional.front() + "'";
  }
  return result;
}

std::string UsageText() {
  // The text is two raw strings with the type names between them: the first ends in an opening
  // bracket, and its partner follows the default in the second. A closing bracket directly
  // followed by a double quote would end a raw string, so the text must not contain that pair.
  return R"(Usage: serial-console [OPTIONS]
       serial-console keys [--type T] [--key-set MASK] [--root short|basic]  < bytes
       serial-console render [--type T] [--mode N] TEXT
       serial-console spcr [OPTIONS]

Boots the serial console driver on the host platform with a machine of Super I/O
serial ports and puts COM1's far end on this terminal: the firmware front page,
drawn through the console the driver produces. Ctrl-] then q leaves; Ctrl-] then ?
lists the other commands (b BREAK, r repaint, l log on/off, z suspend).

Options:
  --ports N            serial ports of the machine, 1 to 5 (default 2); Setup
                       has settings for four, so no terminal starts on a fifth
  --sio KIND           how the Super I/O driver publishes them: logical (its
                       logical-device protocol, the default), pi (the PI
                       specification's EFI_SIO_PROTOCOL) or both
  --baud RATE          line rate written into Setup for every port
                       (9600, 19200, 38400, 57600, 115200)
  --terminal-type T    terminal type written into Setup for every port
                       ()" + TerminalTypeNames(", ") + R"(; default vt-utf8)
  --key-set MASK       key-set mask written into Setup for every port
  --image FILE         the driver image to boot (default: the shipped
                       build/SerialConsole.efi)
  --host-build         boot the host build of the image, linked into the tool
  --nvram FILE         the non-volatile variable store (default
                       $XDG_STATE_HOME/serial-console/nvram)
  --pty                put every port's far end on a pseudo-terminal instead,
                       print their paths, and run until interrupted
  --dump-spcr FILE     boot, write the SPCR table the OS would get to FILE, exit
  --record FILE        record the session on COM1 as an asciicast v2 file
                       (asciinema play FILE, asciinema cat FILE)
  --log FILE           append the text COM1 showed to FILE, per boot with a
                       header line and the time
  --escape-key KEY     the key that opens the command menu (default C-])
  --raw                show COM1's bytes as they come (no code page 437
                       translation for a PC-ANSI port)
  --reset-settings     put Setup in the variable store back to the defaults
                       (every port redirected) before booting
  --help               this text
  --version            the version

Commands for scripts:
  keys     decode the bytes on standard input as a terminal of type T would,
           one line per key with the key tester's fields
  render   send TEXT (UTF-8) through OutputString of a terminal of type T in
           text mode N (0, or 2 for 100x31) and print the bytes that went on the line
  spcr     boot and print a summary of the SPCR table
)";
}

}  // namespace console
