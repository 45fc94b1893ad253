// The SPCR fields that come from the build rather than from the port.
#include <gtest/gtest.h>

#include <cstring>

#include "acpi/spcr_table.h"
#include "core/build_options.h"
#include "platform/firmware/acpi_support.h"
#include "platform/firmware/setup_variable.h"
#include "tests/fixture/image_fixture.h"

namespace {

TEST_F(ImageTest, BuildTimeOptionsFillTheirSpcrFields) {
  host::AcpiSupport acpi(bs());
  ASSERT_EQ(acpi.Install(), EFI_SUCCESS);
  // The port info is filled in by hand and passed straight to the builder, so no Setup variable or
  // driver start takes part.
  const SPCR_PORT_INFO info = {.PortSlot = 0, .BaseAddress = 0x3F8, .Irq = 4,
                               .TerminalType = host::setup_terminal::kVt100Plus,
                               .BaudRate = host::setup_baud::k115200,
                               .FlowControl = host::setup_spcr_flow::kNone};
  InstallSpcrTable(acpi.Protocol(), &info);
  // Stops the test here if no table arrived, since the next line indexes the first one.
  ASSERT_EQ(acpi.Tables().size(), 1u);
  const std::vector<uint8_t>& t = acpi.Tables()[0].bytes;

  const struct {
    size_t offset;
    uint8_t value;
  } kFields[] = {{36, SPCR_INTERFACE_TYPE}, {42, SPCR_REGISTER_BIT_OFFSET}, {43, SPCR_ACCESS_SIZE},
                 {59, SPCR_PARITY},         {68, SPCR_PCI_BUS},             {69, SPCR_PCI_DEVICE},
                 {70, SPCR_PCI_FUNCTION},   {75, SPCR_PCI_SEGMENT}};
  for (const auto& field : kFields) {
    // A build value of 0 would also match a byte that was left zero, so the comparison below would
    // prove nothing.
    EXPECT_NE(field.value, 0) << "the options build gives every option a value";
    EXPECT_EQ(t[field.offset], field.value) << "offset " << field.offset;
  }
  uint32_t flags = 0;
  // Offset 71 is not 4-byte aligned, hence the copy; it spans bytes 71 to 74, ending just before
  // the segment at 75.
  std::memcpy(&flags, &t[71], sizeof(flags));
  EXPECT_EQ(flags, SPCR_PCI_FLAGS) << "the byte widened to 32 bits";
  EXPECT_EQ(t[60], 1) << "the stop bits stay one";
  // The AND gives 0xFF only when all four bytes are 0xFF.
  EXPECT_EQ(t[64] & t[65] & t[66] & t[67], 0xFF) << "no PCI IDs";
  EXPECT_EQ(acpi.Uninstall(), EFI_SUCCESS);
}

}  // namespace
