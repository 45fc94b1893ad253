// The command line of serial-console: what to do and with which machine. Parsing is
// apart from running so that every option and every wrong value can be checked
// without a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hardware/super_io.h"

namespace console {

// Which image file a boot loads: the one --image names, the shipped one, or none
// (the host build).
std::string ImagePathFor(const struct Options& options);

enum class Command { Interactive, Keys, Render, Spcr, Help, Version };

struct Options {
  Command command = Command::Interactive;
  // The machine.
  size_t ports = 2;
  host::SuperIoProtocols sio = host::SuperIoProtocols::Logical;  // what publishes the ports
  std::optional<uint8_t> baud_code;      // Setup's baud-rate code
  std::optional<uint8_t> terminal_type;  // Setup's terminal-type code
  std::optional<uint8_t> key_set;
  std::string image;       // empty: the shipped image
  bool host_build = false;  // boot the host build linked into the tool instead
  std::string nvram;  // empty: the default under the user's state directory
  bool pty = false;
  std::string dump_spcr;  // write the SPCR table here and exit
  // The session.
  std::string record;            // asciicast v2 recording of COM1
  std::string log;               // text log of what COM1 showed
  uint8_t escape_key = 0x1D;     // Ctrl-]: the escape menu
  bool raw = false;              // bytes to the terminal as they come
  bool reset_settings = false;   // Setup back to the defaults first
  // keys and render.
  bool basic_root = false;  // keys --root basic: no single-character escape keys
  uint32_t mode = 0;        // render --mode
  std::string text;         // render's text, UTF-8
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is good
};

ParseResult ParseOptions(const std::vector<std::string>& args);
// The files the command line names, as far as they can be judged before anything
// runs: an image that does not exist, cannot be read or is a directory, and a store
// that is a directory. Empty when nothing is wrong. (A device or an oversized file
// as the image is the loader's to refuse, unread.)
std::string CheckPaths(const Options& options);

// The rate of a Setup baud-rate code, 0 for the port's default.
uint32_t BaudRateOf(uint8_t code);

// What --help prints.
std::string UsageText();
inline constexpr char kVersion[] = "serial-console 1.0";

}  // namespace console
