// Build-time options of the image. Each is a byte constant; the shipped build has
// every one at its default, 0 for all but REMOTE_RESET_SEQUENCE. Their values come
// from the build (cmake/image_options.cmake), which checks each against its allowed
// values and passes it as IMAGE_OPTION_<name>; the tests' build of the image with
// options gives every option a value other than its default, so that the behaviour
// behind each one is covered.
#pragma once

#include "include/uefi/base.h"

#ifndef IMAGE_OPTIONS_SET
#error "the build sets the image's options (cmake/image_options.cmake)"
#endif

// Serial driver: take PCI serial controllers (and PCI card ports) as well.
inline constexpr UINT8 PCI_SERIAL_PORT_SUPPORT = IMAGE_OPTION_PCI_SERIAL_PORT_SUPPORT;
// Serial driver: add the DTR toggle step to the unusable-port probe.
inline constexpr UINT8 SERIAL_DTR_PROBE = IMAGE_OPTION_SERIAL_DTR_PROBE;
// Terminal driver: drop undecoded terminal input when the boot manager signals ReadyToBoot.
inline constexpr UINT8 FLUSH_INPUT_ON_READY_TO_BOOT = IMAGE_OPTION_FLUSH_INPUT_ON_READY_TO_BOOT;
// Terminal output: PC-ANSI terminals get only printable box-glyph bytes.
inline constexpr UINT8 PcAnsiPrintableOnly = IMAGE_OPTION_PcAnsiPrintableOnly;
// Fuzzing builds: a serial wait gives up after 100 polls instead of 100,000, so that
// the waits that time out (a dead transmitter, clear-to-send lost) cost a fuzzer
// input what an ordinary write costs; everything else stays as shipped.
inline constexpr UINT8 SHORT_SERIAL_WAITS = IMAGE_OPTION_SHORT_SERIAL_WAITS;
// Terminal output: text the shadow screen already holds at the cursor is not sent
// again while the shadow is known to match the terminal's screen; the cursor is
// moved past it instead (docs/screen.md).
inline constexpr UINT8 SKIP_UNCHANGED_OUTPUT = IMAGE_OPTION_SKIP_UNCHANGED_OUTPUT;
// Terminal input: ESC R ESC r ESC R from the line resets the machine (1, the
// default). 0 leaves the sequence out of the escape tables, so that nobody who can
// put bytes on a line can restart the machine; its characters are then ordinary keys.
inline constexpr UINT8 REMOTE_RESET_SEQUENCE = IMAGE_OPTION_REMOTE_RESET_SEQUENCE;

// Fields of the SPCR table that come from the build rather than from the port.
inline constexpr UINT8 SPCR_INTERFACE_TYPE = IMAGE_OPTION_SPCR_INTERFACE_TYPE;
inline constexpr UINT8 SPCR_REGISTER_BIT_OFFSET = IMAGE_OPTION_SPCR_REGISTER_BIT_OFFSET;
inline constexpr UINT8 SPCR_ACCESS_SIZE = IMAGE_OPTION_SPCR_ACCESS_SIZE;
inline constexpr UINT8 SPCR_PARITY = IMAGE_OPTION_SPCR_PARITY;
inline constexpr UINT8 SPCR_PCI_BUS = IMAGE_OPTION_SPCR_PCI_BUS;
inline constexpr UINT8 SPCR_PCI_DEVICE = IMAGE_OPTION_SPCR_PCI_DEVICE;
inline constexpr UINT8 SPCR_PCI_FUNCTION = IMAGE_OPTION_SPCR_PCI_FUNCTION;
inline constexpr UINT8 SPCR_PCI_FLAGS = IMAGE_OPTION_SPCR_PCI_FLAGS;
inline constexpr UINT8 SPCR_PCI_SEGMENT = IMAGE_OPTION_SPCR_PCI_SEGMENT;
