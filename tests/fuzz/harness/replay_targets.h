// The fuzz targets linked into the replay program, each entry under a name of its
// own (the build renames every target's LLVMFuzzerTestOneInput and lists them).
#pragma once

#include <cstddef>
#include <cstdint>

struct ReplayTarget {
  const char* name;
  int (*entry)(const uint8_t* data, size_t size);
};

extern const ReplayTarget kReplayTargets[];
extern const size_t kReplayTargetCount;
