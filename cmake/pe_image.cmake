# Tests and checks of the host configuration read the PE32+ image,
# SERIAL_CONSOLE_EFI. A host configuration of its own (cmake -S . -B DIR, then
# cmake --build and ctest) builds that image as a sub-build in DIR/pe-image, which
# leaves it at DIR/SerialConsole.efi, so that the host build states the dependency
# instead of expecting the image to be there. The Makefile builds the image in
# build/efi first and turns this off (-DBUILD_PE_IMAGE=OFF), so that the image is
# built once.
option(BUILD_PE_IMAGE "Build SERIAL_CONSOLE_EFI as a sub-build of the host configuration" ON)

if(BUILD_PE_IMAGE)
  include(ExternalProject)
  # The sub-build makes the image with this configuration's build-time options.
  list(JOIN IMAGE_OPTIONS_CONFIGURED " " pe_image_options)
  ExternalProject_Add(pe_image
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/pe-image
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/uefi-x86_64.cmake
               "-DIMAGE_OPTIONS=${pe_image_options}" -DSERIAL_CONSOLE_EFI=${SERIAL_CONSOLE_EFI}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${SERIAL_CONSOLE_EFI} ${SERIAL_CONSOLE_MAP})
endif()

# Makes target wait for the image when this configuration builds it.
function(depends_on_pe_image target)
  if(TARGET pe_image)
    add_dependencies(${target} pe_image)
  endif()
endfunction()
