/*
 * Turns timed pieces of terminal output and typed input into JSON event lines. Output is gathered
 * in output_ until a later Output, an Input, a Flush or the destructor sends it on. Each direction
 * passes through Event with its own tail string, so a character cut off in one direction is never
 * completed by bytes from the other. Open has to succeed first: without a file, Output and Event
 * drop what they are given.
 */
#include "tools/console/asciicast.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "tools/console/utf.h"

namespace console {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Splits text into the whole characters it holds (malformed bytes replaced) and the
// start of a character that is cut off at its end.
std::string WholeCharacters(std::string& text) {
  // Text is both input and remainder: on return it holds just the cut-off character. E2 82 yields
  // nothing and stays; when AC is appended, the next call returns all three bytes.
  std::string whole;
  size_t i = 0;
  while (i < text.size()) {
    const size_t length = Utf8SequenceLength(static_cast<unsigned char>(text[i]));
    if (length == 0) {
      whole += kReplacement;
      ++i;
      continue;
    }
    size_t good = 1;
    while (good < length && i + good < text.size() && Utf8Continuation(static_cast<unsigned char>(text[i + good]))) {
      ++good;
    }
    if (good == length) {
      whole.append(text, i, length);
      i += length;
    } else if (i + good == text.size()) {
      break;  // cut off: wait for the rest
    } else {
      whole += kReplacement;
      // Skips only the bytes that fitted, so the one that broke the sequence is read again as a
      // possible start: E2 82 41 gives one U+FFFD and then "A".
      i += good;
    }
  }
  text.erase(0, i);
  return whole;
}

}  // namespace

AsciicastWriter::~AsciicastWriter() {
  Flush();
  if (file_ != nullptr) std::fclose(file_);
}

void AsciicastWriter::Output(std::string_view bytes, double seconds) {
  if (file_ == nullptr) return;
  // With the first byte at 1.000, output at 1.015 joins the batch, while output at 1.030 first
  // writes the old one, stamped 1.000, and starts another.
  if (!output_.empty() && seconds - output_since_ > kBatchSeconds) Flush();
  if (output_.empty()) output_since_ = seconds;
  output_.append(bytes);
}

void AsciicastWriter::Input(std::string_view bytes, double seconds) {
  // Held-back output is older than this input, so it is written first to keep the events in time
  // order.
  Flush();
  Event(bytes, seconds, 'i', input_tail_);
}

void AsciicastWriter::Flush() {
  if (output_.empty()) return;
  const std::string bytes = std::move(output_);
  // A moved-from string has unspecified contents; clearing it makes the empty() tests in Output
  // and Flush reliable.
  output_.clear();
  Event(bytes, output_since_, 'o', output_tail_);
}

bool AsciicastWriter::Open(const std::string& path, unsigned width, unsigned height, std::string& error) {
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) {
    error = "cannot write the recording " + path + ": " + std::strerror(errno);
    return false;
  }
  std::fprintf(file_, "{\"version\": 2, \"width\": %u, \"height\": %u, \"timestamp\": %lld, \"env\": {\"TERM\": %s}}\n",
               width, height, static_cast<long long>(std::time(nullptr)), Quoted("xterm-256color").c_str());
  std::fflush(file_);
  return true;
}

std::string AsciicastWriter::Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void AsciicastWriter::Event(std::string_view bytes, double seconds, char kind, std::string& tail) {
  if (file_ == nullptr) return;
  tail.append(bytes);
  const std::string whole = WholeCharacters(tail);
  if (whole.empty()) return;
  std::fprintf(file_, "[%.6f, \"%c\", %s]\n", seconds, kind, Quoted(whole).c_str());
  std::fflush(file_);
}

}  // namespace console
