// The load values of the image's program-wide state. Every mutable global of the
// image lives in the "imgstate" section; the section is copied once at process start,
// before any image code has run, and copied back before each load, so that every
// simulated boot starts from the values the image was built with.
#pragma once

#include <cstddef>

namespace host {

// Puts every byte of the section back to its value at process start.
void RestoreImageState();
// Size of the section in bytes (0 when nothing of the image is linked in).
size_t ImageStateBytes();

}  // namespace host
