// The image's entry: what it registers, what it leaves in the inventory variables,
// and how it behaves when the firmware refuses it something.
#include <gtest/gtest.h>

#include <vector>

#include "core/globals.h"
#include "platform/firmware/platform.h"
#include "tests/fixture/image_fixture.h"
#include "serial/serial_binding.h"
#include "terminal/terminal_driver.h"
#include "terminal/terminal_table.h"
#include "tests/core/inventory_names.h"
#include "include/uefi/component_name.h"
#include "include/uefi/component_name2.h"
#include "include/uefi/driver_binding.h"

namespace {

using inventory_vars::Bytes;
using inventory_vars::kDebuggerVar;
using inventory_vars::kEnabledVar;
using inventory_vars::kLocationVar;

// The fixture's platform, with the image loaded only when a test says so; each test
// ends with the fixture's check that nothing was leaked or freed twice.
class Entry : public PlatformTest {
 protected:
  EFI_STATUS Load() { return platform().LoadImage(_ModuleEntryPoint); }
};

// The entry's effects that firmware can see, for the host build and the shipped image.
class EntryForms : public Entry, public ::testing::WithParamInterface<ImageForm> {
 protected:
  void SetUp() override {
    if (GetParam() == ImageForm::PeImage && !PeFormAvailable()) GTEST_SKIP() << "the PE form does not run under the sanitizers";
  }
  EFI_STATUS Load() { return LoadOn(platform()); }
  EFI_STATUS LoadOn(host::Platform& boot) { return LoadImageForm(boot, GetParam()); }
  bool HostForm() const { return GetParam() == ImageForm::HostBuild; }
};
INSTANTIATE_TEST_SUITE_P(Forms, EntryForms, ::testing::Values(ImageForm::HostBuild, ImageForm::PeImage), FormName);

// Scenarios that need a boot of their own (faults set up before the load) end with
// the same check on that boot.
void ExpectNothingLeaked(const host::Platform& boot) {
  EXPECT_EQ(boot.LiveBlocksSinceEntry(), 0u);
  EXPECT_EQ(boot.BadFrees(), 0u);
}

const CHAR16* DriverName(EFI_COMPONENT_NAME_PROTOCOL& names, const CHAR8* language, EFI_STATUS* status) {
  const CHAR16* name = nullptr;
  *status = names.GetDriverName(&names, language, &name);
  return name;
}

TEST_F(Entry, RegistersBothDriversWithVersionAndNames) {
  ASSERT_EQ(Load(), EFI_SUCCESS);
  std::vector<EFI_HANDLE> handles = platform().HandlesWith(gEfiDriverBindingProtocolGuid);
  ASSERT_EQ(handles.size(), 2u);

  struct Expected {
    EFI_DRIVER_BINDING_PROTOCOL* binding;
    EFI_COMPONENT_NAME_PROTOCOL* names;
    EFI_COMPONENT_NAME2_PROTOCOL* names2;
    std::u16string name;
  };
  const Expected drivers[] = {
      {&gSerialDriverBinding, &gSerialComponentName, &gSerialComponentName2, u"ORV Serial I/O Driver"},
      {&gTerminalDriverBinding, &gTerminalComponentName, &gTerminalComponentName2, u"ORV Terminal Driver"},
  };
  for (const Expected& d : drivers) {
    SCOPED_TRACE(std::string(d.name.begin(), d.name.end()));
    EXPECT_EQ(d.binding->Version, 0x10u);
    EXPECT_EQ(d.binding->ImageHandle, platform().ImageHandle());
    ASSERT_TRUE(platform().IsHandle(d.binding->DriverBindingHandle));
    EXPECT_EQ(platform().InterfaceOn(d.binding->DriverBindingHandle, gEfiDriverBindingProtocolGuid), d.binding);
    EXPECT_EQ(platform().InterfaceOn(d.binding->DriverBindingHandle, gEfiComponentNameProtocolGuid), d.names);
    EXPECT_STREQ(d.names->SupportedLanguages, "en-US");
    EXPECT_EQ(platform().InterfaceOn(d.binding->DriverBindingHandle, gEfiComponentName2ProtocolGuid), d.names2);
    EXPECT_STREQ(d.names2->SupportedLanguages, "en-US");
    EFI_STATUS status;
    const CHAR16* name = DriverName(*d.names, "en-US", &status);
    EXPECT_EQ(status, EFI_SUCCESS);
    EXPECT_EQ(std::u16string(name), d.name);
  }
}

TEST_F(Entry, DriverNamesFollowTheLanguageTagRules) {
  ASSERT_EQ(Load(), EFI_SUCCESS);
  struct Row {
    const char* tag;
    EFI_STATUS status;
  };
  const Row rows[] = {{"en-US", EFI_SUCCESS}, {"EN-us", EFI_SUCCESS}, {"en-us", EFI_SUCCESS},
                      {"en", EFI_UNSUPPORTED}, {"eng", EFI_UNSUPPORTED}, {"en_US", EFI_UNSUPPORTED},
                      {"en-US-x", EFI_UNSUPPORTED}};
  for (EFI_COMPONENT_NAME_PROTOCOL* names : {&gSerialComponentName, &gTerminalComponentName}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.tag);
      EFI_STATUS status;
      DriverName(*names, row.tag, &status);
      EXPECT_EQ(status, row.status);
    }
    const CHAR16* name = nullptr;
    EXPECT_EQ(names->GetDriverName(names, nullptr, &name), EFI_INVALID_PARAMETER);
    EXPECT_EQ(names->GetDriverName(names, "en-US", nullptr), EFI_INVALID_PARAMETER);
  }
}

TEST_F(Entry, CapturesTheServiceTablesOfTheBootItRunsIn) {
  ASSERT_EQ(Load(), EFI_SUCCESS);
  EXPECT_EQ(gST, platform().SystemTable());
  EXPECT_EQ(gBS, platform().BootServices());
  EXPECT_EQ(gRT, platform().RuntimeServices());
  EXPECT_EQ(gImageHandle, platform().ImageHandle());
  // A second entry call in the same boot keeps the tables captured first. It
  // registers and allocates once more, which the leak check is told about.
  AllowLeftoverAllocations();
  EFI_SYSTEM_TABLE copy = *platform().SystemTable();
  EXPECT_EQ(_ModuleEntryPoint(platform().ImageHandle(), &copy), EFI_SUCCESS);
  EXPECT_EQ(gST, platform().SystemTable());
}

// Installs like the platform does, but refuses the nth call: a firmware that cannot
// register one of the two drivers.
int install_calls = 0;
int refused_call = 0;
EFI_STATUS EFIAPI InstallRefusingNth(EFI_HANDLE* handle, ...) {
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, handle);
  std::vector<host::ProtocolPair> pairs;
  while (const EFI_GUID* guid = __builtin_va_arg(args, const EFI_GUID*)) {
    pairs.push_back({guid, __builtin_va_arg(args, VOID*)});
  }
  __builtin_ms_va_end(args);
  if (++install_calls == refused_call) return EFI_OUT_OF_RESOURCES;
  return host::Platform::Current().InstallMultipleProtocolInterfaces(handle, pairs);
}

TEST_F(Entry, ReportsOnlyTheTerminalDriversRegistration) {
  struct Row {
    const char* name;
    int refused;
    EFI_STATUS status;
    EFI_DRIVER_BINDING_PROTOCOL* registered;
  };
  const Row rows[] = {
      {.name = "serial driver refused", .refused = 1, .status = EFI_SUCCESS, .registered = &gTerminalDriverBinding},
      {.name = "terminal driver refused", .refused = 2, .status = EFI_OUT_OF_RESOURCES,
       .registered = &gSerialDriverBinding},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    host::Platform boot;
    install_calls = 0;
    refused_call = row.refused;
    boot.BootServices()->InstallMultipleProtocolInterfaces = InstallRefusingNth;
    EXPECT_EQ(boot.LoadImage(_ModuleEntryPoint), row.status);
    std::vector<EFI_HANDLE> bindings = boot.HandlesWith(gEfiDriverBindingProtocolGuid);
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(boot.InterfaceOn(bindings[0], gEfiDriverBindingProtocolGuid), row.registered);
    // The rest of the entry ran all the same.
    EXPECT_NE(TerminalTable, nullptr);
    EXPECT_EQ(Bytes(boot, kEnabledVar), (std::vector<uint8_t>{0, 0, 0, 0}));
    ExpectNothingLeaked(boot);
  }
}

TEST_F(Entry, SharedTablesStartEmpty) {
  ASSERT_EQ(Load(), EFI_SUCCESS);
  ASSERT_NE(TerminalTable, nullptr);
  ASSERT_NE(PortSlotList, nullptr);
  for (UINTN i = 0; i < TERMINAL_TABLE_ENTRIES; i++) EXPECT_EQ(TerminalTable[i], nullptr);
  for (UINTN i = 0; i < PORT_SLOT_LIST_ENTRIES; i++) EXPECT_EQ(PortSlotList[i], 0xFF);
  EXPECT_EQ(platform().LiveBlocks(), 2u) << "the entry allocates exactly the two shared tables";
}

TEST_P(EntryForms, ResetsTheInventoryForANewBoot) {
  ASSERT_EQ(Load(), EFI_SUCCESS);
  EXPECT_EQ(Bytes(platform(), kEnabledVar), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Bytes(platform(), kLocationVar), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(Bytes(platform(), kDebuggerVar), (std::vector<uint8_t>{0}));
  EXPECT_EQ(inventory_vars::Attributes(platform(), kEnabledVar), 6u);
  EXPECT_EQ(inventory_vars::Attributes(platform(), kLocationVar), 7u);
  EXPECT_EQ(inventory_vars::Attributes(platform(), kDebuggerVar), 6u);
}

TEST_P(EntryForms, KeepsAStoredUidTableAndClearsTheVolatileVariables) {
  const std::vector<uint8_t> stored = {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};
  inventory_vars::Put(platform(), kLocationVar, 7, stored);
  inventory_vars::Put(platform(), kEnabledVar, 6, {1, 1, 0, 0});
  inventory_vars::Put(platform(), kDebuggerVar, 6, {1});
  ASSERT_EQ(Load(), EFI_SUCCESS);
  EXPECT_EQ(Bytes(platform(), kLocationVar), stored);
  EXPECT_EQ(Bytes(platform(), kEnabledVar), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Bytes(platform(), kDebuggerVar), (std::vector<uint8_t>{0}));
}

TEST_P(EntryForms, RecreatesAUidTableThatCannotBeRead) {
  struct Row {
    const char* name;
    std::vector<uint8_t> stored;  // empty: no variable
    bool fail_read;
  };
  const Row rows[] = {
      {"missing", {}, false},
      {"read fails", {0x05, 0, 0, 0, 0xFF, 0, 0, 0}, true},
      {"shorter than the table", {0x05, 0, 0, 0}, false},
      {"longer than the table", std::vector<uint8_t>(9, 0xFF), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    host::Platform boot;
    if (!row.stored.empty()) inventory_vars::Put(boot, kLocationVar, 7, row.stored);
    if (row.fail_read) boot.FailGetVariable(kLocationVar.name, host::FaultMode::Once);
    ASSERT_EQ(LoadOn(boot), EFI_SUCCESS);
    EXPECT_EQ(Bytes(boot, kLocationVar), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(inventory_vars::Attributes(boot, kLocationVar), 7u);
    ExpectNothingLeaked(boot);
  }
}

// Without the terminal driver's shared tables the image could only crash later, so
// it takes both drivers down again and fails the load with nothing left behind.
TEST_P(EntryForms, FailsCleanlyWhenASharedTableCannotBeAllocated) {
  for (size_t nth : {1u, 2u}) {
    SCOPED_TRACE(nth);
    host::Platform boot;
    boot.FailAllocation(nth);
    EXPECT_EQ(LoadOn(boot), EFI_OUT_OF_RESOURCES);
    EXPECT_TRUE(boot.HandlesWith(gEfiDriverBindingProtocolGuid).empty());
    EXPECT_TRUE(boot.HandlesWith(gEfiComponentNameProtocolGuid).empty());
    EXPECT_TRUE(boot.HandlesWith(gEfiComponentName2ProtocolGuid).empty());
    EXPECT_EQ(boot.LiveBlocks(), 0u);
    EXPECT_EQ(boot.BadFrees(), 0u);
    if (HostForm()) {  // the image's own pointers are visible in the host build only
      EXPECT_EQ(TerminalTable, nullptr);
      EXPECT_EQ(PortSlotList, nullptr);
    }
  }
}

}  // namespace
