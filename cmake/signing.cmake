# Secure Boot signing as `make sign` does it, with a throw-away key and certificate.
if(NOT SANITIZE)
  add_test(NAME secure_boot_signing
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-signing.sh ${CMAKE_SOURCE_DIR}/build/SerialConsole.efi)
endif()
