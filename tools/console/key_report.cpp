/*
 * Ties keys read from the protocol back to the bytes that produced them. MatchKey turns the
 * pending bytes into characters, tries DecodeFirstKey from each position until the wanted key
 * comes out, and uses the kept byte lengths to cut that key's bytes from the string. FormatKeyLine
 * prints the report as fields that hold no spaces. MatchKey shortens the caller's string, so keys
 * must be passed in the order they were read.
 */
#include "tools/console/key_report.h"

#include <cstdio>

#include "tools/console/key_sets.h"

namespace console {

namespace {

// The characters a terminal makes of the bytes, with the number of bytes of each.
struct Characters {
  // Both members grow together, so chars[i] was made of lengths[i] bytes.
  std::u16string chars;
  std::vector<size_t> lengths;
};

// Continuation bytes and leads from 0xF0 up count as one byte, so each becomes a character of its
// own value.
size_t Utf8Length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 1;
}

Characters ToCharacters(const std::string& bytes, bool utf8) {
  Characters out;
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t lead = static_cast<uint8_t>(bytes[i]);
    size_t length = utf8 ? Utf8Length(lead) : 1;
    // A sequence cut off by the end is taken bytewise, which keeps the reads below inside the
    // string.
    if (i + length > bytes.size()) length = 1;
    char16_t c = lead;
    if (length == 2) c = static_cast<char16_t>((lead & 0x1F) << 6 | (bytes[i + 1] & 0x3F));
    if (length == 3) {
      // For example E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
      c = static_cast<char16_t>((lead & 0x0F) << 12 | (bytes[i + 1] & 0x3F) << 6 | (bytes[i + 2] & 0x3F));
    }
    out.chars.push_back(c);
    out.lengths.push_back(length);
    i += length;
  }
  return out;
}

size_t BytesOf(const Characters& c, size_t from, size_t count) {
  size_t n = 0;
  for (size_t i = from; i < from + count && i < c.lengths.size(); ++i) n += c.lengths[i];
  return n;
}

}  // namespace

KeyReport MatchKey(std::string& pending, const KEY_POSITION_DATA& key, const DecodeSettings& settings) {
  KeyReport report;
  report.data = key;
  const Characters c = ToCharacters(pending, settings.utf8);
  const std::u16string_view all = c.chars;
  for (size_t start = 0; start < all.size(); ++start) {
    const DecodedKey decoded = DecodeFirstKey(all.substr(start), settings.short_root, settings.key_set);
    // A dropped sequence has scan code and character 0, so it is ruled out by its flag before the
    // values are compared.
    if (decoded.dropped || decoded.scan != key.Key.ScanCode || decoded.unicode != key.Key.UnicodeChar) continue;
    const size_t skip = BytesOf(c, 0, start);
    const size_t take = BytesOf(c, start, decoded.consumed);
    report.bytes = pending.substr(skip, take);
    report.other_sets = KeySetsDecodingDifferently(all.substr(start), settings.short_root, settings.key_set);
    // The skipped bytes go too, so the next search starts right after this key.
    pending.erase(0, skip + take);
    return report;
  }
  // No match leaves bytes empty, which FormatKeyLine prints as "?".
  return report;
}

std::string HexBytes(const std::string& bytes) {
  std::string out;
  char cell[4];
  for (unsigned char b : bytes) {
    std::snprintf(cell, sizeof cell, "%s%02x", out.empty() ? "" : " ", b);
    out += cell;
  }
  return out;
}

std::string FormatKeyLine(const KeyReport& r) {
  std::string hex;
  char cell[3];
  for (unsigned char b : r.bytes) {
    std::snprintf(cell, sizeof cell, "%02x", b);
    hex += cell;
  }
  std::string differs;
  for (const std::string& s : r.other_sets) {
    // "0x20 Page Up" as "0x20:Page_Up", so that the line splits on spaces.
    std::string item = s;
    for (char& ch : item) {
      if (ch == ' ') ch = '_';
    }
    // The first underscore is the one after the mask, since every item starts with a label such as
    // "0x20 ".
    item[item.find('_')] = ':';
    differs += (differs.empty() ? "" : ",") + item;
  }
  std::string name = KeyName(r.data.Key.ScanCode, r.data.Key.UnicodeChar, r.data.KeyState.KeyShiftState);
  for (char& ch : name) {
    if (ch == ' ') ch = '_';
  }
  char ps2[8] = "none";
  if (r.data.Ps2ScanCodeValid) std::snprintf(ps2, sizeof ps2, "0x%02X", r.data.Ps2ScanCode);
  const std::string efikey = r.data.EfiKeyValid ? std::to_string(r.data.EfiKey) : "none";
  char line[256];
  std::snprintf(line, sizeof line,
                "bytes=%s key=%s scan=0x%04X unicode=0x%04X shift=0x%08X toggle=0x%02X efikey=%s ps2=%s differs=%s",
                hex.empty() ? "?" : hex.c_str(), name.c_str(), r.data.Key.ScanCode, r.data.Key.UnicodeChar,
                r.data.KeyState.KeyShiftState, r.data.KeyState.KeyToggleState, efikey.c_str(), ps2,
                differs.empty() ? "none" : differs.c_str());
  return line;
}

}  // namespace console
