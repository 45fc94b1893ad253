// A session recording in the asciicast v2 format that `asciinema play` and
// `asciinema cat` read: a header line (version, width, height, start time) and one
// JSON line per event, [seconds since the start, "o" or "i", text], for what the
// terminal showed and what was typed. Text is kept whole across calls: a UTF-8
// character split between two writes goes out in one event.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace console {

class AsciicastWriter {
 public:
  AsciicastWriter() = default;
  ~AsciicastWriter();
  AsciicastWriter(const AsciicastWriter&) = delete;
  AsciicastWriter& operator=(const AsciicastWriter&) = delete;

  // Creates (or replaces) the file and writes the header; false with the system's
  // reason in error when the file cannot be written.
  bool Open(const std::string& path, unsigned width, unsigned height, std::string& error);

  // seconds: since the recording began. Output that comes within kBatchSeconds of
  // the first byte not yet written goes out as one event.
  static constexpr double kBatchSeconds = 0.02;
  void Output(std::string_view bytes, double seconds);
  void Input(std::string_view bytes, double seconds);
  // Writes the output held back.
  void Flush();

  // The JSON string for a piece of UTF-8 text, quotes included.
  static std::string Quoted(std::string_view text);

 private:
  void Event(std::string_view bytes, double seconds, char kind, std::string& tail);

  std::FILE* file_ = nullptr;
  std::string output_;       // held back since output_since_
  double output_since_ = 0;
  std::string output_tail_;  // the start of a character still to be completed
  std::string input_tail_;
};

}  // namespace console
