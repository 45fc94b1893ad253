# Checks of what a platform engineer does with the build, each through the tools
# they use (made once, in the plain host build).
if(NOT SANITIZE)
  # Secure Boot signing as `make sign` does it, with a throw-away key and
  # certificate; the signed image then boots on the host platform's loader.
  add_test(NAME secure_boot_signing
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-signing.sh ${SERIAL_CONSOLE_EFI}
            $<TARGET_FILE:serial-console-boot>)
  # Build-time options from the configure step's command line.
  add_test(NAME build_options
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-build-options.sh ${CMAKE_SOURCE_DIR})
  # Two clean copies of the sources built in different folders give the same
  # image and firmware file; an options build writes only in its own folder.
  add_test(NAME reproducible_build
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-reproducible-build.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:firmware-file>)
  # The image build follows the headers each object includes.
  add_test(NAME image_header_dependencies
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-image-header-deps.sh ${CMAKE_SOURCE_DIR})
endif()
