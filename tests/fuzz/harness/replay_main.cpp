// Runs a fuzz target's entry once for every file given, and for every file in every
// directory given (in name order), as libFuzzer would run them, without libFuzzer:
// the tests replay each target's seed corpus and its reproducers this way in the
// normal host builds. A finding aborts, as it does under the fuzzer.
//   fuzz-replay TARGET FILE_OR_DIRECTORY...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/harness/replay_targets.h"

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::filesystem::path> Inputs(const std::filesystem::path& arg) {
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(arg)) {
    for (const auto& entry : std::filesystem::directory_iterator(arg)) {
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(arg);
  }
  return files;
}

const ReplayTarget* FindTarget(const char* name) {
  for (size_t i = 0; i < kReplayTargetCount; ++i) {
    if (std::strcmp(kReplayTargets[i].name, name) == 0) return &kReplayTargets[i];
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const ReplayTarget* target = argc > 1 ? FindTarget(argv[1]) : nullptr;
  if (target == nullptr) {
    std::fprintf(stderr, "usage: %s TARGET FILE_OR_DIRECTORY...; the targets:", argv[0]);
    for (size_t i = 0; i < kReplayTargetCount; ++i) std::fprintf(stderr, " %s", kReplayTargets[i].name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  size_t replayed = 0;
  for (int i = 2; i < argc; ++i) {
    if (!std::filesystem::exists(argv[i])) {
      std::fprintf(stderr, "%s: no such file or directory\n", argv[i]);
      return 2;
    }
    for (const auto& path : Inputs(argv[i])) {
      std::vector<uint8_t> bytes = ReadFile(path);
      // An empty input gets a valid pointer too, as libFuzzer gives it.
      uint8_t none = 0;
      target->entry(bytes.empty() ? &none : bytes.data(), bytes.size());
      ++replayed;
    }
  }
  std::printf("replayed %zu inputs\n", replayed);
  return 0;
}
