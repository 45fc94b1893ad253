# Fuzz targets. Each folder tests/fuzz/<name>/ holds one target, <name>.cpp with
# LLVMFuzzerTestOneInput over the shared harness (tests/fuzz/harness/), its seed
# corpus in corpus/ and, once something was found and fixed, the inputs that found
# it in reproducers/.
#
# With FUZZ on (a clang build, `make fuzz`), each target is linked with libFuzzer as
# fuzz-<name>. In the normal host builds each is linked with a small replay main as
# fuzz-replay-<name> and run over its corpus and reproducers as a test, so that a
# fixed finding stays fixed without a clang build in `make test`.
# Coverage guides the fuzzer through the image's code only: the platform and the
# harness run uninstrumented (still under the sanitizers), which leaves the
# fuzzer's feedback about the driver and makes each input several times cheaper.
# The PE loader's target is guided through the loader, the one piece of the
# platform that is fuzzed.
# Targets whose image is built with options of its own, as TARGET:NAME=VALUE. The
# timed-out waits target runs an image whose serial waits give up after 100 polls
# instead of 100,000 (SHORT_SERIAL_WAITS): the paths are the same, and an input
# costs what an ordinary write costs. Its corpus replays in `make test` against the
# shipped image.
set(FUZZ_IMAGE_OPTIONS "serial_stalls:SHORT_SERIAL_WAITS=1")

if(FUZZ)
  target_compile_options(image_host PRIVATE -fsanitize=fuzzer-no-link)
  foreach(entry ${FUZZ_IMAGE_OPTIONS})
    string(REPLACE ":" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 option)
    add_image_library(image_fuzz_${name} ${option})
    target_compile_options(image_fuzz_${name} PRIVATE -fsanitize=fuzzer-no-link)
    set(FUZZ_IMAGE_${name} image_fuzz_${name})
  endforeach()
  set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/firmware/pe_image_parser.cpp
                              ${CMAKE_SOURCE_DIR}/platform/firmware/pe_image_mapping.cpp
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
add_library(fuzz_harness_objects OBJECT ${FUZZ_HARNESS_SOURCES})
target_compile_options(fuzz_harness_objects PRIVATE ${WARNINGS})
target_link_libraries(fuzz_harness_objects PUBLIC image_host)
foreach(variant ${FUZZ_VARIANTS})
  add_library(fuzz_harness_${variant} STATIC $<TARGET_OBJECTS:fuzz_harness_objects>)
  target_link_libraries(fuzz_harness_${variant} PUBLIC ${variant})
endforeach()

file(GLOB FUZZ_TARGET_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*/*.cpp)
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
    if(DEFINED FUZZ_IMAGE_${name})
      add_library(fuzz_harness_${name} STATIC $<TARGET_OBJECTS:fuzz_harness_objects>)
      target_link_libraries(fuzz_harness_${name} PUBLIC ${FUZZ_IMAGE_${name}})
      target_link_libraries(fuzz-${name} PRIVATE fuzz_harness_${name} ${FUZZ_IMAGE_${name}})
    else()
      target_link_libraries(fuzz-${name} PRIVATE fuzz_harness_image_host image_host)
    endif()
    continue()
  endif()
  set(inputs ${dir}/corpus)
  if(EXISTS ${dir}/reproducers)
    list(APPEND inputs ${dir}/reproducers)
  endif()
  add_library(fuzz-replay-${name}_objects OBJECT ${source} ${FUZZ_REPLAY_MAIN})
  target_compile_options(fuzz-replay-${name}_objects PRIVATE ${WARNINGS})
  target_link_libraries(fuzz-replay-${name}_objects PRIVATE image_host)
  foreach(variant ${FUZZ_VARIANTS})
    set(target fuzz-replay-${name})
    set(test fuzz_replay_${name})
    if(variant STREQUAL image_host_sanitized)
      set(target ${target}_sanitized)
      set(test ${test}_sanitized)
    endif()
    add_executable(${target} $<TARGET_OBJECTS:fuzz-replay-${name}_objects>)
    target_link_libraries(${target} PRIVATE fuzz_harness_${variant} ${variant})
    add_test(NAME ${test} COMMAND ${target} ${inputs})
  endforeach()
endforeach()
