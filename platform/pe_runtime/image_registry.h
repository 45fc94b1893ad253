// The code of the images the host platform has loaded, as the fault handler sees it:
// a fixed table written only outside any fault (at load and unload) and read from the
// signal handler, so that looking up an address needs no lock and no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::pe_runtime {

inline constexpr size_t kMaxImages = 8;
inline constexpr size_t kMaxTextRanges = 4;
inline constexpr size_t kImageNameBytes = 64;

struct AddressRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
  bool Contains(uintptr_t address) const { return address >= begin && address < end; }
};

struct ImageText {
  bool used = false;
  char name[kImageNameBytes] = {};
  AddressRange image;                   // the whole mapping, headers included
  AddressRange text[kMaxTextRanges];    // the executable pages
  int text_protection[kMaxTextRanges];  // their protection without execute permission
  size_t text_count = 0;
};

// Adds an image; returns its slot, or nullptr when the table is full.
ImageText* RegisterImage(const char* name, AddressRange image, const AddressRange* text,
                         const int* text_protection, size_t text_count);
void UnregisterImage(ImageText* slot);

// The image whose executable sections hold the address, or nullptr. Signal-safe.
const ImageText* FindImageText(uintptr_t address);
// The executable range of a loaded image that holds the address, or nullptr.
// Signal-safe.
const AddressRange* FindTextRange(uintptr_t address);
// The image whose mapping holds the address, or nullptr. Signal-safe.
const ImageText* FindImage(uintptr_t address);

// Up to kMaxInstructionBytes code bytes at the address, read without faulting again
// wherever it points; returns how many could be read. Signal-safe.
size_t ReadInstructionBytes(uintptr_t address, uint8_t* out);

// Calls the function for every registered image (for changing page protections).
template <class Fn>
void ForEachImage(Fn&& fn);

extern ImageText g_images[kMaxImages];

template <class Fn>
void ForEachImage(Fn&& fn) {
  for (ImageText& image : g_images) {
    if (image.used) fn(image);
  }
}

}  // namespace host::pe_runtime
