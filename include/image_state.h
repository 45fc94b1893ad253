// Placement of the image's program-wide mutable state.
#pragma once

// Every program-wide variable of the image that can change after load is placed in
// one section, "imgstate". The image itself does not care; the host platform saves
// the section at process start and copies it back before each load, so every
// simulated boot starts with all of the image's variables at their load values. A
// build check fails when an image object file carries writable data outside this
// section. The shipped PE32+ build, where every load maps the image afresh, defines
// the placement as empty, so state that starts at zero takes no bytes in the file.
//
// The address sanitizer leaves globals in a section named like a C identifier
// without guard zones (the linker's __start_/__stop_ arrays rely on their layout),
// so an overflow of SetupCopy or the shadow screen would go unseen. Under it the
// variables go to ".imgstate" instead, which it guards like any other global, and
// the sanitized links gather that section into an output section "imgstate"
// (cmake/image_state.ld): the snapshot finds it by the same two symbols.
#ifndef IMAGE_STATE
#if defined(__SANITIZE_ADDRESS__)
#define IMAGE_STATE_GUARDED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IMAGE_STATE_GUARDED 1
#endif
#endif
#if defined(IMAGE_STATE_GUARDED)
#define IMAGE_STATE __attribute__((section(".imgstate")))
#else
#define IMAGE_STATE __attribute__((section("imgstate")))
#endif
#endif
