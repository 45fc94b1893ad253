// The load values of the image's program-wide state. Every mutable global of the
// image lives in the "imgstate" section; the section is copied once at process start,
// before any image code has run, and copied back before each load, so that every
// simulated boot starts from the values the image was built with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// Puts every byte of the section back to its value at process start.
void RestoreImageState();
// The section as it is now, and putting such a copy back: for a harness that takes
// the image back to a moment after its entry without loading it again.
std::vector<uint8_t> SaveImageState();
void RestoreImageState(const std::vector<uint8_t>& saved);
// Size of the section in bytes (0 when nothing of the image is linked in).
size_t ImageStateBytes();

}  // namespace host
