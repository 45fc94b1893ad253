/*
 * Keeps variables in one vector, where a variable is identified by its name and GUID together and
 * found by a linear search. Get, Set and NextName check their arguments and answer with UEFI
 * status codes, while Find, Put and Erase reach the same vector without those checks. Saving turns
 * the non-volatile entries into one byte string and writes it out. Loading parses such a string
 * through Reader into a separate vector, which replaces the content only after the whole file has
 * been accepted.
 */
#include "platform/firmware/variable_store.h"
#include "platform/firmware/same_guid.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace host {

namespace {

constexpr uint32_t kAccessBits = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// Attributes that need an authentication or error-record store this platform does
// not have.
constexpr uint32_t kUnsupportedBits = EFI_VARIABLE_HARDWARE_ERROR_RECORD |
                                      EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
                                      EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS |
                                      EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS;
// Set tells two refusals apart with these masks: a bit outside this set is an invalid parameter,
// while a known bit from kUnsupportedBits is reported as unsupported.
constexpr uint32_t kDefinedBits = EFI_VARIABLE_NON_VOLATILE | kAccessBits | kUnsupportedBits |
                                  EFI_VARIABLE_APPEND_WRITE;

// Layout of a saved store: the magic, a count, then per variable its GUID, its
// attributes, the name length in characters, the name, the data length and the data,
// all little-endian.
constexpr char kFileMagic[4] = {'H', 'V', 'A', 'R'};
// Bounds the length a file may claim for a name, so that a damaged length field is refused before
// the name is read.
constexpr uint32_t kMaxSavedNameChars = 1024;

// The view leaves out the terminator and points into the caller's string, so it must not outlive
// that string. The name has to be terminated, as nothing bounds the scan.
std::u16string_view NameOf(const CHAR16* name) {
  size_t length = 0;
  while (name[length] != 0) ++length;
  return {name, length};
}

void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Reads forward through a saved store. It holds a reference to the bytes, so the string must
// outlive it, and a failed read leaves the position where it was.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool Bytes(void* out, size_t n) {
    // pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + n could for a huge
    // n.
    if (bytes_.size() - pos_ < n) return false;
    std::memcpy(out, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool U32(uint32_t& value) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    // The top byte is widened to unsigned first, since shifting 0x80 or more by 24 would not fit a
    // signed int. Bytes 01 02 00 00 give 0x0201.
    value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t pos_ = 0;
};

}  // namespace

// The pointer leads into the vector, so adding or erasing a variable can invalidate it.
const VariableStore::Variable* VariableStore::Find(std::u16string_view name,
                                                   const EFI_GUID& guid) const {
  for (const Variable& v : variables_) {
    if (v.name == name && SameGuid(v.guid, guid)) return &v;
  }
  return nullptr;
}

VariableStore::Variable* VariableStore::FindMutable(std::u16string_view name,
                                                    const EFI_GUID& guid) {
  // Casting const away is sound here because this method is not const, so the vector's elements
  // are not const either.
  return const_cast<Variable*>(Find(name, guid));
}

EFI_STATUS VariableStore::Get(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                              UINTN* data_size, VOID* data) const {
  if (name == nullptr || guid == nullptr || data_size == nullptr) return EFI_INVALID_PARAMETER;
  const Variable* v = Find(NameOf(name), *guid);
  if (v == nullptr) return EFI_NOT_FOUND;
  // The attributes are filled in before the size is checked, so a caller gets them along with
  // EFI_BUFFER_TOO_SMALL.
  if (attributes != nullptr) *attributes = v->attributes;
  if (*data_size < v->data.size()) {
    *data_size = v->data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  // This check comes after the size check so that a caller can ask for the size with a null buffer
  // and a size of 0.
  if (data == nullptr) return EFI_INVALID_PARAMETER;
  std::copy(v->data.begin(), v->data.end(), static_cast<uint8_t*>(data));
  *data_size = v->data.size();
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::Set(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes,
                              UINTN data_size, const VOID* data) {
  if (name == nullptr || name[0] == 0 || guid == nullptr) return EFI_INVALID_PARAMETER;
  if (data_size != 0 && data == nullptr) return EFI_INVALID_PARAMETER;
  if ((attributes & ~kDefinedBits) != 0) return EFI_INVALID_PARAMETER;
  // Runtime access without boot-service access is not a valid combination. Runtime access with it,
  // or neither of them, passes.
  if ((attributes & kAccessBits) == EFI_VARIABLE_RUNTIME_ACCESS) return EFI_INVALID_PARAMETER;
  if ((attributes & kUnsupportedBits) != 0) return EFI_UNSUPPORTED;
  if (data_size > kMaxDataSize) return EFI_OUT_OF_RESOURCES;

  const std::u16string_view key = NameOf(name);
  Variable* existing = FindMutable(key, *guid);
  const bool append = (attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  // Append is a request about this one write and not a property of the variable, so it is neither
  // stored nor compared.
  const uint32_t stored_attributes = attributes & ~EFI_VARIABLE_APPEND_WRITE;
  const auto* bytes = static_cast<const uint8_t*>(data);

  // Writing no access attributes, or no data (other than an empty append), deletes.
  const bool deleting = (attributes & kAccessBits) == 0 || (data_size == 0 && !append);
  if (deleting) {
    if (existing == nullptr) return EFI_NOT_FOUND;
    // A delete by empty data must name the variable's own attributes. A delete by clearing the
    // access bits skips the comparison, since those attributes differ by design.
    if ((attributes & kAccessBits) != 0 && stored_attributes != existing->attributes) {
      return EFI_INVALID_PARAMETER;
    }
    Erase(key, *guid);
    return EFI_SUCCESS;
  }
  // An append to a variable that does not exist creates it with the given data.
  if (existing == nullptr) {
    variables_.push_back(Variable{std::u16string(key), *guid, stored_attributes,
                                  std::vector<uint8_t>(bytes, bytes + data_size)});
    return EFI_SUCCESS;
  }
  // A write cannot change the attributes of an existing variable; it has to be deleted and created
  // again.
  if (stored_attributes != existing->attributes) return EFI_INVALID_PARAMETER;
  if (append) {
    // The limit covers the joined data: 0xFFF0 stored bytes accept 0x10 more, but not 0x11.
    if (existing->data.size() + data_size > kMaxDataSize) return EFI_OUT_OF_RESOURCES;
    existing->data.insert(existing->data.end(), bytes, bytes + data_size);
  } else {
    existing->data.assign(bytes, bytes + data_size);
  }
  return EFI_SUCCESS;
}

// Steps through the variables without keeping state: the name and GUID that the caller passes back
// mark the place, and an empty name starts from the first variable.
EFI_STATUS VariableStore::NextName(UINTN* name_size, CHAR16* name, EFI_GUID* guid) const {
  if (name_size == nullptr || name == nullptr || guid == nullptr) return EFI_INVALID_PARAMETER;
  // The caller's buffer must hold a terminated name within the size it gives.
  const size_t capacity = *name_size / sizeof(CHAR16);
  size_t length = 0;
  while (length < capacity && name[length] != 0) ++length;
  if (length == capacity) return EFI_INVALID_PARAMETER;

  size_t next = 0;
  if (length != 0) {
    auto it = std::find_if(variables_.begin(), variables_.end(), [&](const Variable& v) {
      return v.name == std::u16string_view(name, length) && SameGuid(v.guid, *guid);
    });
    // The variable given as the place must still exist. If it was erased between two calls, the
    // walk cannot go on from it.
    if (it == variables_.end()) return EFI_INVALID_PARAMETER;
    next = static_cast<size_t>(std::distance(variables_.begin(), it)) + 1;
  }
  if (next >= variables_.size()) return EFI_NOT_FOUND;
  const Variable& v = variables_[next];
  // The size is in bytes and includes the terminator: "Setup" needs (5 + 1) * 2 = 12.
  const UINTN needed = (v.name.size() + 1) * sizeof(CHAR16);
  // Name and GUID stay untouched here, so the caller can repeat the call with the same place and a
  // larger buffer.
  if (*name_size < needed) {
    *name_size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::copy(v.name.begin(), v.name.end(), name);
  name[v.name.size()] = 0;
  *guid = v.guid;
  *name_size = needed;
  return EFI_SUCCESS;
}

// Overwrites a variable in its place, attributes included, or appends a new one. Neither the size
// limit nor the attribute rules are checked.
void VariableStore::Put(std::u16string_view name, const EFI_GUID& guid, uint32_t attributes,
                        std::vector<uint8_t> data) {
  if (Variable* v = FindMutable(name, guid)) {
    v->attributes = attributes;
    v->data = std::move(data);
    return;
  }
  variables_.push_back(Variable{std::u16string(name), guid, attributes, std::move(data)});
}

bool VariableStore::Erase(std::u16string_view name, const EFI_GUID& guid) {
  return std::erase_if(variables_, [&](const Variable& v) {
           return v.name == name && SameGuid(v.guid, guid);
         }) != 0;
}

VariableStore VariableStore::NonVolatile() const {
  VariableStore out;
  for (const Variable& v : variables_) {
    if (v.attributes & EFI_VARIABLE_NON_VOLATILE) out.variables_.push_back(v);
  }
  return out;
}

// Builds the whole image in memory and writes it in one call. If the file cannot be opened, the
// stream's failed state makes the result false.
bool VariableStore::SaveNonVolatile(const std::string& path) const {
  const VariableStore nv = NonVolatile();
  std::string out(kFileMagic, sizeof kFileMagic);
  PutU32(out, static_cast<uint32_t>(nv.variables_.size()));
  for (const Variable& v : nv.variables_) {
    // The GUID is written as its bytes in memory and LoadNonVolatile reads it back the same way,
    // so both depend on the layout of EFI_GUID.
    out.append(reinterpret_cast<const char*>(&v.guid), sizeof v.guid);
    PutU32(out, v.attributes);
    PutU32(out, static_cast<uint32_t>(v.name.size()));
    for (char16_t c : v.name) {
      out.push_back(static_cast<char>(c & 0xFF));
      out.push_back(static_cast<char>(c >> 8));
    }
    PutU32(out, static_cast<uint32_t>(v.data.size()));
    out.append(v.data.begin(), v.data.end());
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

bool VariableStore::LoadNonVolatile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Reader in(bytes);
  char magic[sizeof kFileMagic];
  uint32_t count = 0;
  if (!in.Bytes(magic, sizeof magic) || std::memcmp(magic, kFileMagic, sizeof magic) != 0 ||
      !in.U32(count)) {
    return false;
  }
  // Entries gather here, so that a return halfway through a bad file leaves variables_ as it was.
  std::vector<Variable> loaded;
  for (uint32_t i = 0; i < count; ++i) {
    Variable v;
    uint32_t name_chars = 0;
    uint32_t data_size = 0;
    if (!in.Bytes(&v.guid, sizeof v.guid) || !in.U32(v.attributes) || !in.U32(name_chars) ||
        name_chars == 0 || name_chars > kMaxSavedNameChars) {
      return false;
    }
    for (uint32_t c = 0; c < name_chars; ++c) {
      uint8_t b[2];
      if (!in.Bytes(b, 2)) return false;
      v.name.push_back(static_cast<char16_t>(b[0] | (b[1] << 8)));
    }
    // The length is checked before the resize, so a damaged field cannot cause a huge allocation.
    if (!in.U32(data_size) || data_size > kMaxDataSize) return false;
    v.data.resize(data_size);
    if (!in.Bytes(v.data.data(), data_size)) return false;
    // An entry without the non-volatile bit is still read in full, to reach the next one, but is
    // not kept.
    if (v.attributes & EFI_VARIABLE_NON_VOLATILE) loaded.push_back(std::move(v));
  }
  // Bytes left after the last entry mean that the count and the content disagree, so the file is
  // refused.
  if (!in.AtEnd()) return false;
  variables_ = std::move(loaded);
  return true;
}

}  // namespace host
