# Toolchain for the PE32+ boot-service driver: clang compiling freestanding code for
# the x86-64 Windows object format, linked by lld-link into an EFI image.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET x86_64-unknown-windows)
set(CMAKE_CXX_FLAGS_INIT "--target=x86_64-unknown-windows")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_LINKER lld-link)
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_LINKER> <LINK_FLAGS> <OBJECTS> /out:<TARGET>")
set(CMAKE_EXECUTABLE_SUFFIX .efi)
set(UEFI_IMAGE_BUILD ON)
# CMake gives a clang that targets the Microsoft environment no dependency-file flags
# on a Generic system, so the generator would never learn which headers an object
# includes: an edited header would leave every object that includes it as it was.
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
