# The firmware file (SerialConsole.ffs) and a firmware volume holding just it
# (SerialConsole.fv), made by a host tool from the PE32+ image and put beside it
# (build/ in the Makefile's builds). The image comes from the image build
# (build/efi), which `make` runs before this one, or from this configuration's own
# sub-build of it.
file(GLOB FIRMWARE_FILE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/firmware-file/*.cpp)
add_executable(firmware-file ${FIRMWARE_FILE_SOURCES})
target_include_directories(firmware-file PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(firmware-file PRIVATE ${WARNINGS})

get_filename_component(SERIAL_CONSOLE_OUTPUT_DIR ${SERIAL_CONSOLE_EFI} DIRECTORY)
set(SERIAL_CONSOLE_FFS ${SERIAL_CONSOLE_OUTPUT_DIR}/SerialConsole.ffs)
set(SERIAL_CONSOLE_FV ${SERIAL_CONSOLE_OUTPUT_DIR}/SerialConsole.fv)

# The file's version section names the options that differ from the shipped build
# ("1.0 PCI_SERIAL_PORT_SUPPORT=1"); the shipped build's says "1.0".
set(FIRMWARE_FILE_BUILD_OPTIONS "")
foreach(option ${IMAGE_OPTIONS_CHANGED})
  list(APPEND FIRMWARE_FILE_BUILD_OPTIONS --build-option ${option})
endforeach()

# The sanitizer build makes no second copy of the same files.
if(NOT SANITIZE)
  if(EXISTS ${SERIAL_CONSOLE_EFI} OR TARGET pe_image)
    add_custom_command(OUTPUT ${SERIAL_CONSOLE_FFS} ${SERIAL_CONSOLE_FV}
      COMMAND firmware-file --image ${SERIAL_CONSOLE_EFI} --ffs ${SERIAL_CONSOLE_FFS} --fv ${SERIAL_CONSOLE_FV}
              ${FIRMWARE_FILE_BUILD_OPTIONS}
      DEPENDS firmware-file ${SERIAL_CONSOLE_EFI}
      COMMENT "Firmware file and volume of SerialConsole.efi"
      VERBATIM)
    add_custom_target(firmware_volume ALL DEPENDS ${SERIAL_CONSOLE_FFS} ${SERIAL_CONSOLE_FV})
    depends_on_pe_image(firmware_volume)
  else()
    message(STATUS "No ${SERIAL_CONSOLE_EFI} yet: build the image first (make build-efi) for the firmware file")
  endif()
endif()

# UEFIExtract finds the driver in the volume, with the version naming this build's
# options, and reports damaged copies.
if(TARGET firmware_volume)
  add_test(NAME firmware_volume
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-firmware-volume.sh
            ${SERIAL_CONSOLE_FV} ${SERIAL_CONSOLE_FFS} ${SERIAL_CONSOLE_EFI} $<TARGET_FILE:firmware-file>
            ${IMAGE_OPTIONS_CHANGED})
endif()
