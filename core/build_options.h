// Build-time options of the image. Each is a byte constant, 0 in the shipped build.
// A test build of the image compiles with IMAGE_OPTIONS_ON defined, which gives every
// option a non-zero value so that the behaviour behind each one is covered.
#pragma once

#include "include/uefi/base.h"

#ifdef IMAGE_OPTIONS_ON
#define IMAGE_OPTION(shipped, test_build) (test_build)
#else
#define IMAGE_OPTION(shipped, test_build) (shipped)
#endif

// Serial driver: take PCI serial controllers (and PCI card ports) as well.
inline constexpr UINT8 PCI_SERIAL_PORT_SUPPORT = IMAGE_OPTION(0, 1);
// Serial driver: add the DTR toggle step to the unusable-port probe.
inline constexpr UINT8 SERIAL_DTR_PROBE = IMAGE_OPTION(0, 1);
// Terminal driver: drop undecoded terminal input when the boot manager signals ReadyToBoot.
inline constexpr UINT8 FLUSH_INPUT_ON_READY_TO_BOOT = IMAGE_OPTION(0, 1);
// Terminal output: PC-ANSI terminals get only printable box-glyph bytes.
inline constexpr UINT8 PcAnsiPrintableOnly = IMAGE_OPTION(0, 1);

// Fields of the SPCR table that come from the build rather than from the port.
// The test build uses distinct values so that a test can tell each field apart.
inline constexpr UINT8 SPCR_INTERFACE_TYPE = IMAGE_OPTION(0, 0x03);
inline constexpr UINT8 SPCR_REGISTER_BIT_OFFSET = IMAGE_OPTION(0, 0x11);
inline constexpr UINT8 SPCR_ACCESS_SIZE = IMAGE_OPTION(0, 0x01);
inline constexpr UINT8 SPCR_PARITY = IMAGE_OPTION(0, 0x22);
inline constexpr UINT8 SPCR_PCI_BUS = IMAGE_OPTION(0, 0x33);
inline constexpr UINT8 SPCR_PCI_DEVICE = IMAGE_OPTION(0, 0x44);
inline constexpr UINT8 SPCR_PCI_FUNCTION = IMAGE_OPTION(0, 0x55);
inline constexpr UINT8 SPCR_PCI_FLAGS = IMAGE_OPTION(0, 0x66);
inline constexpr UINT8 SPCR_PCI_SEGMENT = IMAGE_OPTION(0, 0x77);
