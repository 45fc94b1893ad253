// The variable services: the attribute rules, sizes, the store that outlives a
// reboot (in memory and in a file), and injected read faults.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixture/image_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

constexpr EFI_GUID kVendor = {0x560BF58A, 0x1E0D, 0x4D7E, {0x95, 0x3F, 0x29, 0x80, 0xA2, 0x61, 0xE0, 0x31}};
constexpr UINT32 kNv = EFI_VARIABLE_NON_VOLATILE;
constexpr UINT32 kBs = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 kRt = EFI_VARIABLE_RUNTIME_ACCESS;

class VariablesTest : public PlatformTest {
 protected:
  // An empty vector makes this a zero-size write, which deletes the variable instead of storing an
  // empty one. The status is returned but not checked here, so a test that depends on the write
  // has to check it itself.
  EFI_STATUS Set(const CHAR16* name, UINT32 attributes, std::vector<UINT8> data) {
    return rt()->SetVariable(name, &kVendor, attributes, data.size(), data.data());
  }
  // The variable's data, or its status when it cannot be read.
  std::vector<UINT8> Get(const CHAR16* name, EFI_STATUS* status = nullptr) {
    // The buffer is larger than any value these tests store. The size goes in as the capacity and
    // comes back as the data length.
    std::vector<UINT8> data(64);
    UINTN size = data.size();
    const EFI_STATUS s = rt()->GetVariable(name, &kVendor, nullptr, &size, data.data());
    if (status != nullptr) *status = s;
    // After an error the size is not the length of any data read, so the result is emptied.
    // Comparing it with a non-empty vector therefore also proves that the read succeeded.
    data.resize(EFI_ERROR(s) ? 0 : size);
    return data;
  }
};

TEST_F(VariablesTest, ReadBackWithItsAttributesAndSize) {
  ASSERT_EQ(Set(u"Inventory", kNv | kBs | kRt, {1, 2, 3, 4, 5, 6, 7, 8}), EFI_SUCCESS);
  UINT8 data[8] = {};
  UINTN size = sizeof data;
  UINT32 attributes = 0;
  ASSERT_EQ(rt()->GetVariable(u"Inventory", &kVendor, &attributes, &size, data), EFI_SUCCESS);
  EXPECT_EQ(attributes, kNv | kBs | kRt);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(data[7], 8);
}

TEST_F(VariablesTest, TooSmallABufferIsToldTheSizeNeeded) {
  Set(u"Inventory", kBs, {1, 2, 3, 4, 5, 6, 7, 8});
  // The stored data starts with 1, so the zeroed buffer would reveal even a partial copy in its
  // first byte.
  UINT8 data[4] = {};
  UINTN size = sizeof data;
  EXPECT_EQ(rt()->GetVariable(u"Inventory", &kVendor, nullptr, &size, data), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(data[0], 0);
  // The failed call left 8 in the size, so it must go back to 0 before the null buffer is passed.
  // This is the usual way to ask for a length before allocating.
  size = 0;
  EXPECT_EQ(rt()->GetVariable(u"Inventory", &kVendor, nullptr, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 8u);
}

TEST_F(VariablesTest, MissingVariableIsNotFound) {
  EFI_STATUS status = EFI_SUCCESS;
  Get(u"Nothing", &status);
  EXPECT_EQ(status, EFI_NOT_FOUND);
  Set(u"Other", kBs, {1});
  // A variable is identified by name and vendor GUID together, so the same name under another GUID
  // is not found.
  constexpr EFI_GUID kOtherVendor = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  UINTN size = 1;
  UINT8 byte = 0;
  EXPECT_EQ(rt()->GetVariable(u"Other", &kOtherVendor, nullptr, &size, &byte), EFI_NOT_FOUND);
}

TEST_F(VariablesTest, WritingNoDataOrNoAccessDeletes) {
  Set(u"A", kBs | kRt, {1});
  Set(u"B", kBs | kRt, {2});
  // The two ways to delete are tried separately: A is written with valid attributes but no data, B
  // with one byte of data but no access attributes.
  EXPECT_EQ(rt()->SetVariable(u"A", &kVendor, kBs | kRt, 0, nullptr), EFI_SUCCESS);
  UINT8 byte = 1;
  EXPECT_EQ(rt()->SetVariable(u"B", &kVendor, 0, 1, &byte), EFI_SUCCESS);
  EXPECT_TRUE(platform().Variables().All().empty());
  // A is already gone, so deleting it again reports that instead of succeeding silently.
  EXPECT_EQ(rt()->SetVariable(u"A", &kVendor, kBs | kRt, 0, nullptr), EFI_NOT_FOUND);
}

TEST_F(VariablesTest, ReplacingKeepsOneVariableAndAppendingExtendsIt) {
  // The second write repeats the attributes of the first, because a replacement with different
  // ones is refused. The shorter value must leave no tail of the old one: {1, 2, 3} becomes {9}.
  Set(u"A", kBs, {1, 2, 3});
  Set(u"A", kBs, {9});
  EXPECT_EQ(Get(u"A"), std::vector<UINT8>{9});
  // The append flag describes this write only and does not count as a mismatch with the stored
  // attributes. {9} followed by {7, 7} gives {9, 7, 7}.
  EXPECT_EQ(Set(u"A", kBs | EFI_VARIABLE_APPEND_WRITE, {7, 7}), EFI_SUCCESS);
  EXPECT_EQ(Get(u"A"), (std::vector<UINT8>{9, 7, 7}));
  EXPECT_EQ(platform().Variables().All().size(), 1u);
}

// With null_data set, the pointer is null while the size passed stays 1, so the call claims data
// it does not supply and is not a deletion.
struct SetCase {
  const char* name;
  const CHAR16* variable;
  UINT32 attributes;
  bool null_data;
  EFI_STATUS expected;
};

class SetRefusal : public VariablesTest, public ::testing::WithParamInterface<SetCase> {
 protected:
  // One variable is stored up front, so the test notices an added variable as well as a changed or
  // deleted one.
  void SetUp() override { Set(u"Existing", kNv | kBs, {1}); }
};

TEST_P(SetRefusal, LeavesTheStoreAsItWas) {
  const SetCase& c = GetParam();
  // The byte differs from the stored 1, so a refused write that still reached the store would show
  // in the final read.
  UINT8 byte = 5;
  EXPECT_EQ(rt()->SetVariable(c.variable, &kVendor, c.attributes, 1, c.null_data ? nullptr : &byte),
            c.expected);
  ASSERT_EQ(platform().Variables().All().size(), 1u);
  EXPECT_EQ(Get(u"Existing"), std::vector<UINT8>{1});
}

// Existing is stored as non-volatile with boot service access, so the two mismatch cases differ
// from it by an added runtime bit or a dropped non-volatile bit. DeleteMissing has no access
// attributes, which makes it a deletion, hence not found and not an invalid parameter.
INSTANTIATE_TEST_SUITE_P(
    Rules, SetRefusal,
    ::testing::Values(
        SetCase{.name = "RuntimeWithoutBootService", .variable = u"New", .attributes = kNv | kRt, .null_data = false,
                .expected = EFI_INVALID_PARAMETER},
        SetCase{.name = "NullName", .variable = nullptr, .attributes = kBs, .null_data = false,
                .expected = EFI_INVALID_PARAMETER},
        SetCase{.name = "EmptyName", .variable = u"", .attributes = kBs, .null_data = false,
                .expected = EFI_INVALID_PARAMETER},
        SetCase{.name = "DataMissing", .variable = u"New", .attributes = kBs, .null_data = true,
                .expected = EFI_INVALID_PARAMETER},
        SetCase{.name = "UndefinedAttribute", .variable = u"New", .attributes = kBs | 0x100, .null_data = false,
                .expected = EFI_INVALID_PARAMETER},
        SetCase{.name = "AuthenticatedWrite", .variable = u"New",
                .attributes = kBs | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, .null_data = false,
                .expected = EFI_UNSUPPORTED},
        SetCase{.name = "OtherAttributesThanStored", .variable = u"Existing", .attributes = kBs | kRt,
                .null_data = false, .expected = EFI_INVALID_PARAMETER},
        SetCase{.name = "VolatileOverNonVolatile", .variable = u"Existing", .attributes = kBs, .null_data = false,
                .expected = EFI_INVALID_PARAMETER},
        SetCase{.name = "DeleteMissing", .variable = u"New", .attributes = 0, .null_data = false,
                .expected = EFI_NOT_FOUND}), RowName());

TEST_F(VariablesTest, RebootKeepsOnlyNonVolatileVariables) {
  Set(u"Kept", kNv | kBs | kRt, {1, 2});
  Set(u"Dropped", kBs | kRt, {3});
  // Building a second platform from the first one's store stands for the reboot. Runtime access
  // alone does not carry a variable across; the non-volatile attribute decides.
  host::Platform next(platform().Variables());
  EXPECT_NE(next.Variables().Find(u"Kept", kVendor), nullptr);
  EXPECT_EQ(next.Variables().Find(u"Dropped", kVendor), nullptr);
}

// Only a name is reserved here; the file appears when a test saves to it. The process id keeps
// parallel test runs apart and the counter keeps several objects within one process apart. The
// destructor ignores a failed removal, so a file that was never written does no harm.
class TempFile {
 public:
  TempFile() : path_("/tmp/host-variables-" + std::to_string(::getpid()) + "-" + Unique()) {}
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  static std::string Unique() {
    static int counter = 0;
    return std::to_string(++counter);
  }
  std::string path_;
};

TEST_F(VariablesTest, SavedStoreLoadsBackItsNonVolatileVariables) {
  // Zero and 0xFF bytes in the value would expose a file format that stops at a terminator or
  // treats the data as text.
  Set(u"Location", kNv | kBs | kRt, {1, 0, 0, 0, 0xFF, 0xFF, 0, 0});
  Set(u"Enabled", kBs | kRt, {1});
  TempFile file;
  ASSERT_TRUE(platform().Variables().SaveNonVolatile(file.path()));

  host::VariableStore loaded;
  ASSERT_TRUE(loaded.LoadNonVolatile(file.path()));
  ASSERT_EQ(loaded.All().size(), 1u);
  const host::VariableStore::Variable& v = loaded.All()[0];
  EXPECT_EQ(v.name, u"Location");
  EXPECT_EQ(v.attributes, kNv | kBs | kRt);
  EXPECT_EQ(v.data, (std::vector<UINT8>{1, 0, 0, 0, 0xFF, 0xFF, 0, 0}));
}

TEST_F(VariablesTest, DamagedOrMissingFileLeavesTheStoreUnchanged) {
  Set(u"Location", kNv | kBs, {1, 2, 3});
  TempFile file;
  ASSERT_TRUE(platform().Variables().SaveNonVolatile(file.path()));
  {
    std::ifstream in(file.path(), std::ios::binary);
    // The whole file is read into memory before the output stream below truncates the same path.
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration. The enclosing block closes both streams, so the shortened file is on
    // disk before it is loaded.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(file.path(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() - 1));  // cut short
  }
  host::VariableStore store;
  // The store already holds a variable, so a load that cleared it before finding the damage would
  // be noticed.
  store.Put(u"Before", kVendor, kNv | kBs, {7});
  EXPECT_FALSE(store.LoadNonVolatile(file.path()));
  EXPECT_FALSE(store.LoadNonVolatile(file.path() + ".missing"));
  ASSERT_EQ(store.All().size(), 1u);
  EXPECT_EQ(store.All()[0].name, u"Before");
}

TEST_F(VariablesTest, InjectedReadFaultsFailOnceOrAlways) {
  Set(u"Setup", kNv | kBs, {1});
  Set(u"Other", kNv | kBs, {2});
  EFI_STATUS status = EFI_SUCCESS;

  // The first read uses up the fault, and the second returns the data, which the fault never
  // touched.
  platform().FailGetVariable(u"Setup", host::FaultMode::Once);
  Get(u"Setup", &status);
  EXPECT_EQ(status, EFI_DEVICE_ERROR);
  EXPECT_EQ(Get(u"Setup"), std::vector<UINT8>{1});

  // This fault stays until it is cleared, and it is tied to the name: Other remains readable in
  // the meantime.
  platform().FailGetVariable(u"Setup", host::FaultMode::Always);
  for (int i = 0; i < 3; ++i) {
    Get(u"Setup", &status);
    EXPECT_EQ(status, EFI_DEVICE_ERROR);
  }
  EXPECT_EQ(Get(u"Other"), std::vector<UINT8>{2});
  platform().ClearVariableFaults();
  EXPECT_EQ(Get(u"Setup"), std::vector<UINT8>{1});
}

TEST_F(VariablesTest, NamesAreEnumeratedInCreationOrder) {
  Set(u"First", kBs, {1});
  Set(u"Second", kBs, {2});
  // An empty name asks for the first variable. After that the name and GUID from one call are the
  // position for the next, so the loop must leave both alone.
  CHAR16 name[32] = {};
  EFI_GUID guid{};
  std::vector<std::u16string> names;
  for (;;) {
    // The call overwrites the size with the length of the name it found, so the full capacity, in
    // bytes and not characters, is set again on each turn.
    UINTN size = sizeof name;
    const EFI_STATUS status = rt()->GetNextVariableName(&size, name, &guid);
    if (status == EFI_NOT_FOUND) break;
    // Any other status leaves the test here, so an unexpected error cannot keep the loop running.
    ASSERT_EQ(status, EFI_SUCCESS);
    names.emplace_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"First", u"Second"}));
}

}  // namespace
