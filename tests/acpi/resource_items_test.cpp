// The resource items other firmware hands the drivers: which item gives a serial
// port's I/O base and IRQ, and that no field is read past the length its item
// declares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acpi/resource_items.h"
#include "include/acpi/resource_descriptors.h"
#include "tests/fixture/image_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

using Item = std::vector<UINT8>;

struct ResourcesCase {
  const char* name;
  std::vector<Item> items;  // an empty item stands for a null pointer in the list
  PORT_RESOURCES expected;
};

const Item kIoPort3F8 = {ACPI_IO_PORT_DESCRIPTOR, 0x01, 0xF8, 0x03, 0xF8, 0x03, 0x01, 0x08};
const Item kFixedIo2F8 = {ACPI_FIXED_LOCATION_IO_PORT_DESCRIPTOR, 0xF8, 0x02, 0x08};
const Item kIrq4 = {ACPI_IRQ_NOFLAG_DESCRIPTOR, 0x10, 0x00};
const Item kIrq3WithFlags = {ACPI_IRQ_DESCRIPTOR, 0x08, 0x00, 0x01};
// An I/O port item whose declared length (1) ends before its base.
const Item kIoPortTooShort = {AcpiSmallItemTag(ACPI_SMALL_IO_PORT_DESCRIPTOR_NAME, 1), 0x01, 0xF8, 0x03};
// Lengths that end one byte inside the field.
const Item kFixedIoTooShort = {AcpiSmallItemTag(ACPI_SMALL_FIXED_IO_PORT_DESCRIPTOR_NAME, 1), 0xF8, 0x02};
const Item kIrqTooShort = {AcpiSmallItemTag(ACPI_SMALL_IRQ_DESCRIPTOR_NAME, 1), 0x10, 0x00};
// Exactly long enough for the field.
const Item kIoPortJustLongEnough = {AcpiSmallItemTag(ACPI_SMALL_IO_PORT_DESCRIPTOR_NAME, 3), 0x01, 0xE8, 0x03};
// A large item whose bytes would read as an I/O port item if taken for a small one.
const Item kLargeItem = {ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, 0x2B, 0x00, 0x01};
const Item kEndTag = {ACPI_END_TAG_DESCRIPTOR, 0x00};

const ResourcesCase kResourcesCases[] = {
    {.name = "IoPortAndIrq", .items = {kIoPort3F8, kIrq4, kEndTag}, .expected = {TRUE, 0x3F8, TRUE, 4}},
    {.name = "FixedIoPort", .items = {kFixedIo2F8}, .expected = {TRUE, 0x2F8, FALSE, 0}},
    {.name = "LastIoItemWins", .items = {kIoPort3F8, kFixedIo2F8}, .expected = {TRUE, 0x2F8, FALSE, 0}},
    {.name = "LastIrqItemWins", .items = {kIrq4, kIrq3WithFlags}, .expected = {FALSE, 0, TRUE, 3}},
    {.name = "ShortIoPortIsPassedOver", .items = {kIoPort3F8, kIoPortTooShort}, .expected = {TRUE, 0x3F8, FALSE, 0}},
    {.name = "ShortFixedIoIsPassedOver", .items = {kFixedIoTooShort}, .expected = {FALSE, 0, FALSE, 0}},
    {.name = "ShortIrqIsPassedOver", .items = {kIrqTooShort}, .expected = {FALSE, 0, FALSE, 0}},
    {.name = "LengthThatJustCoversTheBase", .items = {kIoPortJustLongEnough}, .expected = {TRUE, 0x3E8, FALSE, 0}},
    {.name = "LargeItemsArePassedOver", .items = {kLargeItem}, .expected = {FALSE, 0, FALSE, 0}},
    {.name = "NullItemsArePassedOver", .items = {{}, kIrq4, {}}, .expected = {FALSE, 0, TRUE, 4}},
    {.name = "EmptyList", .items = {}, .expected = {FALSE, 0, FALSE, 0}},
};

class PortResources : public ImageTest, public testing::WithParamInterface<ResourcesCase> {};

TEST_P(PortResources, TakesTheFieldsItsItemsCover) {
  std::vector<Item> items = GetParam().items;
  std::vector<VOID*> pointers;
  for (Item& item : items) pointers.push_back(item.empty() ? nullptr : item.data());
  const RESOURCE_LIST list = {0, pointers.size(), pointers.data()};

  const PORT_RESOURCES found = ReadPortResources(&list);
  const PORT_RESOURCES& expected = GetParam().expected;
  EXPECT_EQ(found.HasIoBase, expected.HasIoBase);
  EXPECT_EQ(found.HasIrq, expected.HasIrq);
  if (expected.HasIoBase) {
    EXPECT_EQ(found.IoBase, expected.IoBase);
  }
  if (expected.HasIrq) {
    EXPECT_EQ(found.Irq, expected.Irq);
  }
}

INSTANTIATE_TEST_SUITE_P(Items, PortResources, testing::ValuesIn(kResourcesCases), RowName());

TEST_F(ImageTest, NullListOrItemArrayYieldsNothing) {
  const RESOURCE_LIST no_items = {0, 3, nullptr};
  for (const RESOURCE_LIST* list : {static_cast<const RESOURCE_LIST*>(nullptr), &no_items}) {
    const PORT_RESOURCES found = ReadPortResources(list);
    EXPECT_FALSE(found.HasIoBase);
    EXPECT_FALSE(found.HasIrq);
  }
}

TEST_F(ImageTest, AddressSpaceTypeNeedsAQwordItemThatHoldsIt) {
  UINT8 type = 0xEE;
  const Item io_range = {ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, 0x2B, 0x00, ACPI_ADDRESS_SPACE_TYPE_IO};
  EXPECT_TRUE(AddressSpaceResourceType(io_range.data(), &type));
  EXPECT_EQ(type, ACPI_ADDRESS_SPACE_TYPE_IO);

  // A body length of 0 ends the item at its header, before the type byte.
  type = 0xEE;
  const Item empty_body = {ACPI_QWORD_ADDRESS_SPACE_DESCRIPTOR, 0x00, 0x00, ACPI_ADDRESS_SPACE_TYPE_IO};
  EXPECT_FALSE(AddressSpaceResourceType(empty_body.data(), &type));
  EXPECT_EQ(type, 0xEE);

  const Item other_item = {ACPI_IO_PORT_DESCRIPTOR, 0x01, 0xF8, 0x03};
  EXPECT_FALSE(AddressSpaceResourceType(other_item.data(), &type));
}

}  // namespace
