/*
 * Keeps loaded images in a fixed array and finds the owner of an address by scanning it from the
 * start. A slot counts only while its used flag is set: lookups load the flag with acquire order,
 * pairing with the release store in registration, so a lookup that sees it set also sees the
 * filled fields.
 */
#include "platform/hardware/trap/image_text.h"

#include <cstring>

namespace host::trap {

ImageText g_images[kMaxImages];

ImageText* RegisterImage(const char* name, AddressRange image, const AddressRange* text,
                         const int* text_protection, size_t text_count) {
  // Checked before any slot is touched, so nullptr can also mean more than four ranges.
  if (text_count > kMaxTextRanges) return nullptr;
  for (ImageText& slot : g_images) {
    if (slot.used) continue;
    slot = ImageText{};
    // Copies at most 63 bytes into the zeroed slot, so a longer name is cut but still terminated.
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
  // The range is written only on a match, so a miss leaves the caller's nullptr in place.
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

}  // namespace host::trap
