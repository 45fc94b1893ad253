#include "platform/pe_runtime/image_registry.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

#include "platform/pe_runtime/access_decoder.h"

namespace host::pe_runtime {

ImageText g_images[kMaxImages];

ImageText* RegisterImage(const char* name, AddressRange image, const AddressRange* text,
                         const int* text_protection, size_t text_count) {
  if (text_count > kMaxTextRanges) return nullptr;
  for (ImageText& slot : g_images) {
    if (slot.used) continue;
    slot = ImageText{};
    std::strncpy(slot.name, name, kImageNameBytes - 1);
    slot.image = image;
    for (size_t i = 0; i < text_count; ++i) {
      slot.text[i] = text[i];
      slot.text_protection[i] = text_protection[i];
    }
    slot.text_count = text_count;
    // Published last: the handler only looks at slots marked used.
    __atomic_store_n(&slot.used, true, __ATOMIC_RELEASE);
    return &slot;
  }
  return nullptr;
}

void UnregisterImage(ImageText* slot) {
  if (slot != nullptr) __atomic_store_n(&slot->used, false, __ATOMIC_RELEASE);
}

namespace {

// The image whose executable sections hold the address, and the section's range.
const ImageText* FindText(uintptr_t address, const AddressRange** range) {
  for (const ImageText& image : g_images) {
    if (!__atomic_load_n(&image.used, __ATOMIC_ACQUIRE)) continue;
    for (size_t i = 0; i < image.text_count; ++i) {
      if (!image.text[i].Contains(address)) continue;
      *range = &image.text[i];
      return &image;
    }
  }
  return nullptr;
}

}  // namespace

const ImageText* FindImageText(uintptr_t address) {
  const AddressRange* range = nullptr;
  return FindText(address, &range);
}

const AddressRange* FindTextRange(uintptr_t address) {
  const AddressRange* range = nullptr;
  FindText(address, &range);
  return range;
}

const ImageText* FindImage(uintptr_t address) {
  for (const ImageText& image : g_images) {
    if (__atomic_load_n(&image.used, __ATOMIC_ACQUIRE) && image.image.Contains(address)) return &image;
  }
  return nullptr;
}

namespace {

// Reads code bytes without faulting again, wherever the address points.
size_t ReadCode(uintptr_t address, uint8_t* out, size_t size) {
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  return got > 0 ? static_cast<size_t>(got) : 0;
}

}  // namespace

size_t ReadInstructionBytes(uintptr_t rip, uint8_t* out) {
  // Inside an image's executable range the bytes are read in place (the loader maps
  // every executable page readable), which spares a system call per trapped access;
  // only an instruction that runs past the range's end needs the careful read.
  if (const AddressRange* text = FindTextRange(rip)) {
    const size_t direct = text->end - rip < kMaxInstructionBytes ? text->end - rip : kMaxInstructionBytes;
    std::memcpy(out, reinterpret_cast<const void*>(rip), direct);
    if (direct == kMaxInstructionBytes) return direct;
    return direct + ReadCode(rip + direct, out + direct, kMaxInstructionBytes - direct);
  }
  size_t got = ReadCode(rip, out, kMaxInstructionBytes);
  if (got == 0) {  // the instruction may end at the edge of its mapping
    for (got = 0; got < kMaxInstructionBytes && ReadCode(rip + got, out + got, 1) == 1; ++got) {
    }
  }
  return got;
}

}  // namespace host::pe_runtime
