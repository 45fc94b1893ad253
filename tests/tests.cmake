# Every folder under tests/ (but fixture/) is one test executable built from its
# *_test.cpp files. The *_options_test.cpp files of all folders make one more,
# options_tests, that links the image built with every build-time option on (one
# program rather than one per folder: fewer to relink after an edit of the image).
# The shared fixtures in tests/fixture/ are compiled into each.
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB FIXTURE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixture/*.cpp)
file(GLOB_RECURSE ALL_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)

set(TEST_DIRS "")
foreach(src ${ALL_TEST_SOURCES})
  get_filename_component(dir ${src} DIRECTORY)
  list(APPEND TEST_DIRS ${dir})
endforeach()
list(REMOVE_DUPLICATES TEST_DIRS)

# GoogleTest, GoogleMock and the standard headers the tests use are parsed once per
# image variant, by its fixture objects, whose compile flags every test of the
# variant shares; the tests reuse that precompiled header.
set(TEST_PRECOMPILED_HEADERS <gtest/gtest.h> <gmock/gmock.h> ${HOST_PRECOMPILED_HEADERS})
set(TEST_DEFINITIONS
  SERIAL_CONSOLE_EFI_PATH="${SERIAL_CONSOLE_EFI}"
  SERIAL_CONSOLE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# The shared fixtures are compiled once per image variant and linked into that
# variant's plain and sanitized tests.
foreach(variant image_host image_host_options)
  add_library(${variant}_fixture_objects OBJECT ${FIXTURE_SOURCES})
  target_compile_options(${variant}_fixture_objects PRIVATE ${WARNINGS})
  target_link_libraries(${variant}_fixture_objects PUBLIC ${variant} GTest::gtest GTest::gmock)
  target_compile_definitions(${variant}_fixture_objects PRIVATE ${TEST_DEFINITIONS})
  target_precompile_headers(${variant}_fixture_objects PRIVATE ${TEST_PRECOMPILED_HEADERS})
  add_library(${variant}_fixture STATIC $<TARGET_OBJECTS:${variant}_fixture_objects>)
  target_link_libraries(${variant}_fixture PUBLIC ${variant} GTest::gtest GTest::gmock)
  if(TARGET ${variant}_sanitized)
    add_library(${variant}_sanitized_fixture STATIC $<TARGET_OBJECTS:${variant}_fixture_objects>)
    target_link_libraries(${variant}_sanitized_fixture PUBLIC ${variant}_sanitized GTest::gtest GTest::gmock)
  endif()
endforeach()

# Each test alone in its own process, named after its row (not after the bytes of
# its parameter, which differ from build to build).
function(add_test_per_process name)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()

function(add_test_executable name image sources)
  add_library(${name}_objects OBJECT ${sources})
  target_compile_options(${name}_objects PRIVATE ${WARNINGS})
  target_compile_definitions(${name}_objects PRIVATE ${TEST_DEFINITIONS})
  target_link_libraries(${name}_objects PRIVATE ${image} GTest::gtest GTest::gmock)
  target_precompile_headers(${name}_objects REUSE_FROM ${image}_fixture_objects)

  add_executable(${name} $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} PRIVATE ${image}_fixture ${image} GTest::gtest_main GTest::gmock)
  # A thousand processes start one test each: with the C++ runtime linked in, a start
  # costs 3 ms instead of 5 (no dynamic symbol lookups into libstdc++).
  target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  depends_on_pe_image(${name})
  # The plain tests run each in a process of its own (cheap without the sanitizers'
  # start-up); the sanitized ones all tests of a binary in one process. Both ways of
  # running prove that every test starts from a freshly loaded image.
  add_test_per_process(${name})

  if(TARGET ${image}_sanitized)
    add_executable(${name}_sanitized $<TARGET_OBJECTS:${name}_objects>)
    target_link_libraries(${name}_sanitized PRIVATE ${image}_sanitized_fixture ${image}_sanitized
                          GTest::gtest_main GTest::gmock)
    depends_on_pe_image(${name}_sanitized)
    add_test(NAME ${name}_sanitized COMMAND ${name}_sanitized)
  endif()
endfunction()

set(OPTIONS_TEST_SOURCES "")
foreach(dir ${TEST_DIRS})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${dir})
  string(REPLACE "/" "_" stem "${rel}")
  file(GLOB plain CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  list(FILTER plain EXCLUDE REGEX "_options_test\\.cpp$")
  file(GLOB options CONFIGURE_DEPENDS ${dir}/*_options_test.cpp)
  if(plain)
    add_test_executable(${stem}_tests image_host "${plain}")
  endif()
  list(APPEND OPTIONS_TEST_SOURCES ${options})
endforeach()
if(OPTIONS_TEST_SOURCES)
  add_test_executable(options_tests image_host_options "${OPTIONS_TEST_SOURCES}")
endif()

# The sanitizer sees the image's program-wide state: a planted one-byte overflow of
# each variable in the program's table is reported, naming the variable, and a
# write of each one's last byte is not.
if(TARGET image_host_sanitized)
  add_executable(planted-overflow ${CMAKE_SOURCE_DIR}/tests/sanitizer/planted_overflow.cpp)
  target_compile_options(planted-overflow PRIVATE ${WARNINGS} ${SANITIZER_COMPILE_FLAGS})
  target_link_libraries(planted-overflow PRIVATE image_host_sanitized)
  foreach(variable SetupCopy ShadowScreen PortSlotCount)
    add_test(NAME planted_overflow_${variable} COMMAND planted-overflow ${variable})
    set_tests_properties(planted_overflow_${variable} PROPERTIES
      PASS_REGULAR_EXPRESSION "global-buffer-overflow.*0 bytes to the right of global variable '${variable}'")
  endforeach()
  add_test(NAME planted_overflow_in_bounds COMMAND planted-overflow InBounds)
endif()

# No image object may carry writable data outside the image-state section: a
# forgotten global would survive from one simulated boot into the next.
# The objects are listed one a line in a file and handed over by xargs: add_test
# would pass a list of them as one argument.
if(NOT SANITIZE)
  set(IMAGE_OBJECT_LIST ${CMAKE_BINARY_DIR}/image_objects.txt)
  file(GENERATE OUTPUT ${IMAGE_OBJECT_LIST}
       CONTENT "$<JOIN:$<TARGET_OBJECTS:image_host>,\n>\n$<JOIN:$<TARGET_OBJECTS:image_host_options>,\n>\n")
  add_test(NAME image_state_section
    COMMAND xargs -d \n -a ${IMAGE_OBJECT_LIST} ${CMAKE_SOURCE_DIR}/scripts/check-image-state.sh)
endif()

# The build's own scripts, run against stand-ins.
if(NOT SANITIZE)
  add_test(NAME image_state_check_script
    COMMAND ${CMAKE_SOURCE_DIR}/tests/scripts/check_image_state_test.sh
            ${CMAKE_SOURCE_DIR}/scripts/check-image-state.sh ${CMAKE_CXX_COMPILER})
  add_test(NAME setup_script
    COMMAND ${CMAKE_SOURCE_DIR}/tests/scripts/setup_test.sh ${CMAKE_SOURCE_DIR}/scripts/setup.sh)
endif()

# What `make run` shows a user.
add_test(NAME boot_report
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-boot-report.sh $<TARGET_FILE:serial-console-boot>)

# The console tool: its library in its tests, and what a user touches, run for real.
if(TARGET tools_tests)
  target_link_libraries(tools_tests PRIVATE console_tool)
endif()
# The sanitized twin takes the tool's code, compiled once like the tests', with the
# instrumented image it already links.
if(TARGET tools_tests_sanitized)
  target_sources(tools_tests_sanitized PRIVATE $<TARGET_OBJECTS:console_tool>)
endif()
# Run once, from the plain build: the sanitizer build's tool ends an interactive
# session without taking the machine down, which the leak checker would report.
if(NOT SANITIZE)
  add_test(NAME console_terminfo_keys
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-console-keys.sh $<TARGET_FILE:serial-console>)
  add_test(NAME console_spcr_iasl
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-console-spcr.sh $<TARGET_FILE:serial-console>)
  add_test(NAME console_interactive
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-console-interactive.sh $<TARGET_FILE:serial-console>)
  add_test(NAME console_pty
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-console-pty.sh $<TARGET_FILE:serial-console>)
  add_test(NAME console_repaint
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-console-repaint.sh $<TARGET_FILE:serial-console>)
  # Wall-clock checks: run alone, so that a busy machine does not stretch them.
  set_tests_properties(console_interactive console_pty console_repaint PROPERTIES TIMEOUT 180 RUN_SERIAL TRUE LABELS wall_clock)
endif()
