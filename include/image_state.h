// Placement of the image's program-wide mutable state.
#pragma once

// Every program-wide variable of the image that can change after load is placed in
// this one section. The image itself does not care; the host platform saves the
// section at process start and copies it back before each load, so every simulated
// boot starts with all of the image's variables at their load values. A build check
// fails when an image object file carries writable data outside this section.
// The shipped PE32+ build, where every load maps the image afresh, defines the
// placement as empty, so state that starts at zero takes no bytes in the file.
#ifndef IMAGE_STATE
#define IMAGE_STATE __attribute__((section("imgstate")))
#endif
