# Fuzz targets. Each folder tests/fuzz/<name>/ holds one target, <name>.cpp with
# LLVMFuzzerTestOneInput over the shared harness (tests/fuzz/harness/), its seed
# corpus in corpus/ and, once something was found and fixed, the inputs that found
# it in reproducers/.
#
# With FUZZ on (a clang build, `make fuzz`), each target is linked with libFuzzer as
# fuzz-<name>. In the normal host builds every target is linked into one replay
# program, fuzz-replay (its entry renamed to FuzzReplay_<name>, found by name in a
# generated table), and each is run over its corpus and reproducers as a test, so
# that a fixed finding stays fixed without a clang build in `make test`. One program
# rather than one per target: an edit of the image relinks two programs, not
# eighteen.
# Coverage guides the fuzzer through the image's code only: the platform and the
# harness run uninstrumented (still under the sanitizers), which leaves the
# fuzzer's feedback about the driver and makes each input several times cheaper.
# The PE loader's target is guided through the loader, the one piece of the
# platform that is fuzzed.

# Targets whose inputs often make a serial wait time out (a transmitter that
# stalls, CTS lost, a port whose resources put LSR where TEMT never shows) run an
# image whose serial waits give up after 100 polls instead of 100,000
# (SHORT_SERIAL_WAITS): the paths and results are the same, their lines drain at
# once (fuzz::LineSpeed::kDrainsAtOnce) so a working transmitter never comes near
# 100 polls, and such an input costs what an ordinary one costs. Their corpora
# replay in `make test` against the shipped image.
set(FUZZ_SHORT_WAIT_TARGETS serial_stalls serial_resources)

if(FUZZ)
  target_compile_options(image_host PRIVATE -fsanitize=fuzzer-no-link)
  add_image_library(image_fuzz_short_waits SHORT_SERIAL_WAITS=1)
  target_compile_options(image_fuzz_short_waits PRIVATE -fsanitize=fuzzer-no-link)
  # The image's byte fill and copy loops run thousands of times a Start (the shadow
  # screen is cleared row by row) and compare only a count with a constant: traced,
  # those comparisons were a tenth of a target's time and gave the fuzzer nothing.
  # Their edges stay instrumented.
  set_source_files_properties(${CMAKE_SOURCE_DIR}/core/memory.cpp
                              PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/pe_runtime/pe_image_parser.cpp
                              ${CMAKE_SOURCE_DIR}/platform/pe_runtime/pe_image_mapping.cpp
                              TARGET_DIRECTORY platform
                              PROPERTIES COMPILE_OPTIONS -fsanitize=fuzzer-no-link SKIP_PRECOMPILE_HEADERS ON)
endif()

file(GLOB FUZZ_HARNESS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/harness/*.cpp)
set(FUZZ_REPLAY_MAIN ${CMAKE_SOURCE_DIR}/tests/fuzz/harness/replay_main.cpp)
list(REMOVE_ITEM FUZZ_HARNESS_SOURCES ${FUZZ_REPLAY_MAIN})

# The harness and each target are compiled once and linked against the image (and
# platform) library of each variant: the plain one and, when the build has them,
# the sanitized ones, as the tests are.
set(FUZZ_VARIANTS image_host)
if(TARGET image_host_sanitized AND NOT FUZZ)
  list(APPEND FUZZ_VARIANTS image_host_sanitized)
endif()
if(FUZZ)
  list(APPEND FUZZ_VARIANTS image_fuzz_short_waits)
endif()
add_library(fuzz_harness_objects OBJECT ${FUZZ_HARNESS_SOURCES})
target_compile_options(fuzz_harness_objects PRIVATE ${WARNINGS})
target_link_libraries(fuzz_harness_objects PUBLIC image_host)
foreach(variant ${FUZZ_VARIANTS})
  add_library(fuzz_harness_${variant} STATIC $<TARGET_OBJECTS:fuzz_harness_objects>)
  target_link_libraries(fuzz_harness_${variant} PUBLIC ${variant})
endforeach()

file(GLOB FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*/*.cpp)
set(FUZZ_REPLAY_SOURCES "")
set(FUZZ_REPLAY_DECLARATIONS "")
set(FUZZ_REPLAY_ROWS "")
set(FUZZ_REPLAY_TESTS "")
foreach(source ${FUZZ_TARGET_SOURCES})
  get_filename_component(dir ${source} DIRECTORY)
  get_filename_component(name ${dir} NAME)
  get_filename_component(stem ${source} NAME_WE)
  if(NOT stem STREQUAL name)
    continue()
  endif()
  if(FUZZ)
    add_executable(fuzz-${name} ${source})
    target_compile_options(fuzz-${name} PRIVATE ${WARNINGS})
    target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
    set(image image_host)
    if(name IN_LIST FUZZ_SHORT_WAIT_TARGETS)
      set(image image_fuzz_short_waits)
    endif()
    target_link_libraries(fuzz-${name} PRIVATE fuzz_harness_${image} ${image})
    continue()
  endif()
  set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS LLVMFuzzerTestOneInput=FuzzReplay_${name})
  list(APPEND FUZZ_REPLAY_SOURCES ${source})
  string(APPEND FUZZ_REPLAY_DECLARATIONS "extern \"C\" int FuzzReplay_${name}(const uint8_t* data, size_t size);\n")
  string(APPEND FUZZ_REPLAY_ROWS "    {\"${name}\", FuzzReplay_${name}},\n")
  list(APPEND FUZZ_REPLAY_TESTS ${name})
endforeach()

if(NOT FUZZ AND FUZZ_REPLAY_SOURCES)
  set(table ${CMAKE_BINARY_DIR}/fuzz_replay_targets.cpp)
  file(CONFIGURE OUTPUT ${table} CONTENT "// Generated by cmake/fuzz.cmake: every fuzz target's entry, by name.
#include \"tests/fuzz/harness/replay_targets.h\"

${FUZZ_REPLAY_DECLARATIONS}
const ReplayTarget kReplayTargets[] = {
${FUZZ_REPLAY_ROWS}};
const size_t kReplayTargetCount = sizeof(kReplayTargets) / sizeof(kReplayTargets[0]);
")
  add_library(fuzz_replay_objects OBJECT ${FUZZ_REPLAY_SOURCES} ${FUZZ_REPLAY_MAIN} ${table})
  target_compile_options(fuzz_replay_objects PRIVATE ${WARNINGS})
  target_link_libraries(fuzz_replay_objects PRIVATE image_host)
  foreach(variant ${FUZZ_VARIANTS})
    set(suffix "")
    if(variant STREQUAL image_host_sanitized)
      set(suffix _sanitized)
    endif()
    add_executable(fuzz-replay${suffix} $<TARGET_OBJECTS:fuzz_replay_objects>)
    target_link_libraries(fuzz-replay${suffix} PRIVATE fuzz_harness_${variant} ${variant})
    foreach(name ${FUZZ_REPLAY_TESTS})
      set(inputs ${CMAKE_SOURCE_DIR}/tests/fuzz/${name}/corpus)
      if(EXISTS ${CMAKE_SOURCE_DIR}/tests/fuzz/${name}/reproducers)
        list(APPEND inputs ${CMAKE_SOURCE_DIR}/tests/fuzz/${name}/reproducers)
      endif()
      add_test(NAME fuzz_replay_${name}${suffix} COMMAND fuzz-replay${suffix} ${name} ${inputs})
    endforeach()
  endforeach()
endif()
