// Device-path size, copy, append, last node and parent, on well-formed and
// malformed paths. Paths are placed at odd addresses, since nodes carry no
// alignment, and every returned path is checked for its exact allocation.
#include "core/device_path_util.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "platform/firmware/platform.h"
#include "tests/fixture/image_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

using Bytes = std::vector<UINT8>;

// A node of the given kind whose Length field says Length, followed by Body bytes
// (which may disagree with Length for malformed nodes).
Bytes RawNode(UINT8 Type, UINT8 SubType, UINT16 Length, size_t Body) {
  // The Length field is stored low byte first. A length of 304 is 0x130 and becomes the bytes
  // 0x30, 0x01.
  Bytes Node = {Type, SubType, static_cast<UINT8>(Length & 0xFF), static_cast<UINT8>(Length >> 8)};
  for (size_t Index = 0; Index < Body; ++Index) {
    // Body bytes count up from 0x40, so a byte that is dropped, doubled or shifted in a copy makes
    // the comparison fail. The cast wraps in long bodies: index 192 gives 0x00.
    Node.push_back(static_cast<UINT8>(0x40 + Index));
  }
  return Node;
}

// Builds a well-formed node. Length covers the four header bytes as well as the body, so a Body of
// 8 gives a Length of 12. Body may be at most 65531, or the 16-bit cast would wrap.
Bytes Node(UINT8 Type, UINT8 SubType, size_t Body) {
  return RawNode(Type, SubType, static_cast<UINT16>(4 + Body), Body);
}

// Puts the parts back to back without padding. No end node is added, so each row spells out its
// own terminator, and a row without one depends on its malformed last node to stop the walk.
Bytes Join(std::initializer_list<Bytes> Parts) {
  Bytes Path;
  for (const Bytes& Part : Parts) {
    Path.insert(Path.end(), Part.begin(), Part.end());
  }
  return Path;
}

// Type 0x7F with subtype 0xFF ends the whole path. Results that had to be terminated anew are
// expected to carry exactly these four bytes.
const Bytes kEnd = {0x7F, 0xFF, 0x04, 0x00};
// Same type, but subtype 0x01 ends only one instance. Size, copy and append carry on past it,
// while last node and parent stop there.
const Bytes kInstanceEnd = {0x7F, 0x01, 0x04, 0x00};
// The type differs from 0x7F only in its top bit, and the rows expect it to end a path as well. A
// plain copy keeps these bytes, whereas append and parent write kEnd in their place.
const Bytes kAliasEnd = {0xFF, 0xFF, 0x04, 0x00};
// This node and the next two all have different sizes, so a wrong total or offset tells which node
// was missed or counted twice.
const Bytes kAcpi = Node(ACPI_DEVICE_PATH, ACPI_DP, 8);        // 12 bytes
const Bytes kPci = Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, 2);   // 6 bytes
const Bytes kUart = Node(MESSAGING_DEVICE_PATH, MSG_UART_DP, 15);  // 19 bytes
// Length 0 or 3, with a few body bytes behind so that a walk stepping over it
// would find more to read.
const Bytes kZeroLength = RawNode(HARDWARE_DEVICE_PATH, HW_PCI_DP, 0, 4);
// Three is the largest Length that is still too small for the four-byte header.
const Bytes kShortLength = RawNode(HARDWARE_DEVICE_PATH, HW_PCI_DP, 3, 4);
// Length 8 matches the header and body here, so the zero type alone has to stop the walk.
const Bytes kTypeZero = RawNode(0x00, 0x01, 8, 4);

// Keeps test paths alive, each one byte past an aligned start.
class PathStore {
 public:
  // The store owns the bytes, and the returned pointer is good for as long as the store lives. A
  // nullopt becomes a null pointer, which lets a row ask for a null argument.
  const EFI_DEVICE_PATH_PROTOCOL* Place(const std::optional<Bytes>& Path) {
    if (!Path) {
      return nullptr;
    }
    // The filler byte takes the aligned address, so the path behind it starts at an odd one.
    Bytes& Stored = paths_.emplace_back(Bytes{0xEE});
    Stored.insert(Stored.end(), Path->begin(), Path->end());
    // The pointer is taken after the insert, because growing the vector may move its bytes.
    return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Stored.data() + 1);
  }

 private:
  // Adding at the end of a deque leaves its earlier elements in place, so a path placed first
  // stays valid when a second one is placed for the same call.
  std::deque<Bytes> paths_;
};

// Base for tests of functions that return a newly allocated path. Inputs go in through store_, and
// Take() turns the result into plain bytes that can be compared with a row.
class DevicePathTest : public ImageTest {
 protected:
  // The whole pool block behind a returned path, which is then freed; nullopt for
  // a null result.
  std::optional<Bytes> Take(EFI_DEVICE_PATH_PROTOCOL* Path) {
    if (Path == nullptr) {
      return std::nullopt;
    }
    const std::optional<host::PoolBlock> Block = host::Platform::Current().FindBlock(Path);
    EXPECT_TRUE(Block.has_value()) << "result is not a pool block";
    if (!Block) {
      // An empty value is not nullopt, so a pointer from outside the pool cannot pass for the null
      // result that some rows expect.
      return Bytes{};
    }
    EXPECT_EQ(Block->address, static_cast<const void*>(Path)) << "result is not the start of its block";
    EXPECT_EQ(Block->type, EfiBootServicesData);
    const UINT8* Start = reinterpret_cast<const UINT8*>(Path);
    // Copies as many bytes as the block holds, not as many as the path claims. An allocation one
    // byte too large therefore differs from the expected bytes, even if the path in it is right.
    Bytes Contents(Start, Start + Block->size);
    // The bytes are already copied out, so the block can go. The caller must not use Path after
    // this.
    EXPECT_EQ(gBS->FreePool(Path), EFI_SUCCESS);
    return Contents;
  }

  PathStore store_;
};

// ---- DevicePathSize ----

struct SizeCase {
  const char* Name;
  Bytes Path;
  // In bytes, with the end node included only if the walk reaches one.
  UINTN Expected;
};


class DevicePathSizeTest : public ImageTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DevicePathSizeTest, CountsUpToEndNode) {
  // Must outlive the call below, which reads the bytes it owns.
  PathStore Store;
  EXPECT_EQ(DevicePathSize(Store.Place(GetParam().Path)), GetParam().Expected);
}

// TwoNodes is 12 + 6 + 4 = 22, and the instance end adds its own 4 to give 26. LengthHighByte has
// a node of 304 bytes, 0x130, plus 4; reading only the low byte would step 48 bytes instead. The
// malformed rows stop at 12, the size of kAcpi, without adding anything for an end node that was
// not reached.
INSTANTIATE_TEST_SUITE_P(
    Paths, DevicePathSizeTest,
    ::testing::Values(SizeCase{"EndOnly", kEnd, 4},
                      SizeCase{"TwoNodes", Join({kAcpi, kPci, kEnd}), 22},
                      SizeCase{"InstanceEndIsWalkedOver", Join({kAcpi, kInstanceEnd, kPci, kEnd}), 26},
                      SizeCase{"AliasEndType", Join({kAcpi, kAliasEnd}), 16},
                      SizeCase{"LengthHighByte", Join({Node(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 300), kEnd}), 308},
                      SizeCase{"TypeZeroStopsWithoutEnd", Join({kAcpi, kTypeZero, kEnd}), 12},
                      SizeCase{"ZeroLengthStopsWithoutEnd", Join({kAcpi, kZeroLength, kEnd}), 12},
                      SizeCase{"ShortLengthStopsWithoutEnd", Join({kAcpi, kShortLength, kEnd}), 12},
                      SizeCase{"LengthOneStops", Join({kAcpi, RawNode(1, 1, 1, 4), kEnd}), 12},
                      SizeCase{"FirstNodeMalformed", Join({kZeroLength, kEnd}), 0}), RowName());

class DevicePathNullTest : public ImageTest {};

TEST_F(DevicePathNullTest, NullPathHasNoSizeAndNoLastNode) {
  EXPECT_EQ(DevicePathSize(nullptr), 0u);
  // The cast gives the null argument a pointer type; elsewhere the function takes a non-const
  // pointer and returns a non-const one.
  EXPECT_EQ(LastDevicePathNode(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(nullptr)), nullptr);
}

// ---- DuplicateDevicePath ----

struct DuplicateCase {
  const char* Name;
  Bytes Path;
  Bytes Expected;
};


class DuplicateDevicePathTest : public DevicePathTest, public ::testing::WithParamInterface<DuplicateCase> {};

TEST_P(DuplicateDevicePathTest, CopiesThePath) {
  // Expected is never nullopt here, so a null result fails the row.
  EXPECT_EQ(Take(DuplicateDevicePath(store_.Place(GetParam().Path))), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DuplicateDevicePathTest,
    ::testing::Values(
        DuplicateCase{"EndOnly", kEnd, kEnd},
        DuplicateCase{"ByteForByte", Join({kAcpi, kPci, kUart, kEnd}), Join({kAcpi, kPci, kUart, kEnd})},
        DuplicateCase{"InstanceEndsKept", Join({kAcpi, kInstanceEnd, kPci, kEnd}),
                      Join({kAcpi, kInstanceEnd, kPci, kEnd})},
        DuplicateCase{"AliasEndKept", Join({kAcpi, kAliasEnd}), Join({kAcpi, kAliasEnd})},
        // A copy of a malformed path stops there and still ends with an end node.
        DuplicateCase{"MalformedIsCutAndTerminated", Join({kAcpi, kZeroLength, kEnd}), Join({kAcpi, kEnd})},
        DuplicateCase{"ShortLengthIsCutAndTerminated", Join({kAcpi, kPci, kShortLength}), Join({kAcpi, kPci, kEnd})},
        DuplicateCase{"FirstNodeMalformed", Join({kTypeZero, kEnd}), kEnd}), RowName());

// ---- AppendDevicePathNode ----

struct AppendCase {
  const char* Name;
  // For this field and the next, nullopt means that a null pointer is passed.
  std::optional<Bytes> Path;
  std::optional<Bytes> Node;
  Bytes Expected;
};


class AppendDevicePathNodeTest : public DevicePathTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(AppendDevicePathNodeTest, BuildsNewPath) {
  const AppendCase& Case = GetParam();
  EXPECT_EQ(Take(AppendDevicePathNode(store_.Place(Case.Path), store_.Place(Case.Node))), Case.Expected);
}

// The new node goes in front of the final end node, not at an instance end. In
// NodeCopiedToItsLength the node argument has kPci behind it, which must stay out: the result is
// 12 + 19 + 4 = 35 bytes. A node too short to hold its header is left out, and the path is still
// copied.
INSTANTIATE_TEST_SUITE_P(
    Paths, AppendDevicePathNodeTest,
    ::testing::Values(
        AppendCase{.Name = "PathAndNode", .Path = Join({kAcpi, kPci, kEnd}), .Node = kUart,
                   .Expected = Join({kAcpi, kPci, kUart, kEnd})},
        AppendCase{.Name = "EndOnlyPath", .Path = kEnd, .Node = kUart, .Expected = Join({kUart, kEnd})},
        AppendCase{.Name = "NullPath", .Path = std::nullopt, .Node = kUart, .Expected = Join({kUart, kEnd})},
        AppendCase{.Name = "NullNodeCopiesPath", .Path = Join({kAcpi, kEnd}), .Node = std::nullopt,
                   .Expected = Join({kAcpi, kEnd})},
        AppendCase{.Name = "BothNullGiveEndOnly", .Path = std::nullopt, .Node = std::nullopt, .Expected = kEnd},
        AppendCase{.Name = "NodeCopiedToItsLength", .Path = Join({kAcpi, kEnd}), .Node = Join({kUart, kPci}),
                   .Expected = Join({kAcpi, kUart, kEnd})},
        AppendCase{.Name = "InstanceEndKept", .Path = Join({kAcpi, kInstanceEnd, kPci, kEnd}), .Node = kUart,
                   .Expected = Join({kAcpi, kInstanceEnd, kPci, kUart, kEnd})},
        AppendCase{.Name = "AliasEndReplaced", .Path = Join({kAcpi, kAliasEnd}), .Node = kUart,
                   .Expected = Join({kAcpi, kUart, kEnd})},
        // Malformed paths keep every whole node in front of the malformed one.
        AppendCase{.Name = "MalformedPathKeepsWholeNodes", .Path = Join({kAcpi, kPci, kZeroLength}), .Node = kUart,
                   .Expected = Join({kAcpi, kPci, kUart, kEnd})},
        AppendCase{.Name = "PathStartingMalformed", .Path = Join({kTypeZero, kEnd}), .Node = kUart,
                   .Expected = Join({kUart, kEnd})},
        AppendCase{.Name = "ShortNodeAddsNothing", .Path = Join({kAcpi, kEnd}), .Node = kShortLength,
                   .Expected = Join({kAcpi, kEnd})}), RowName());

// ---- LastDevicePathNode ----

struct LastCase {
  const char* Name;
  Bytes Path;
  std::optional<size_t> Offset;  // of the last node; nullopt for none
};


class LastDevicePathNodeTest : public ImageTest, public ::testing::WithParamInterface<LastCase> {};

TEST_P(LastDevicePathNodeTest, PointsIntoThePath) {
  const LastCase& Case = GetParam();
  // A private, writable copy, since the call takes a non-const pointer and the offset is measured
  // from its start.
  Bytes Path = Case.Path;
  auto* Start = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(Path.data());
  EFI_DEVICE_PATH_PROTOCOL* Last = LastDevicePathNode(Start);
  if (!Case.Offset) {
    EXPECT_EQ(Last, nullptr);
    return;
  }
  // Stops the test on null, as the subtraction below needs a pointer into Path.
  ASSERT_NE(Last, nullptr);
  EXPECT_EQ(reinterpret_cast<UINT8*>(Last) - Path.data(), static_cast<ptrdiff_t>(*Case.Offset));
}

// In ThreeNodes, kUart starts at 12 + 6 = 18. InstanceEndStops gives 0 because the search ends at
// the first instance, although kPci follows. In PathCutByTypeZero the length bytes would read as
// 0x0800, or 2048, in a path of four bytes, so the zero type has to stop the walk before that
// length is used.
INSTANTIATE_TEST_SUITE_P(
    Paths, LastDevicePathNodeTest,
    ::testing::Values(LastCase{"EndOnly", kEnd, std::nullopt},
                      LastCase{"OneNode", Join({kAcpi, kEnd}), 0},
                      LastCase{"ThreeNodes", Join({kAcpi, kPci, kUart, kEnd}), 18},
                      LastCase{"InstanceEndStops", Join({kAcpi, kInstanceEnd, kPci, kEnd}), 0},
                      LastCase{"AliasTypeStops", Join({kAcpi, Bytes{0xFF, 0x01, 0x04, 0x00}, kPci, kEnd}), 0},
                      LastCase{"ZeroLengthStops", Join({kAcpi, kPci, kZeroLength}), 12},
                      LastCase{"ShortLengthStops", Join({kAcpi, kShortLength, kEnd}), 0},
                      LastCase{"FirstNodeShort", Join({kShortLength, kEnd}), std::nullopt},
                      LastCase{"TypeZeroStops", Join({kAcpi, kPci, kTypeZero}), 12},
                      LastCase{"PathCutByTypeZero", Bytes{0x00, 0x00, 0x00, 0x08}, std::nullopt}),
    RowName());

// ---- ParentDevicePath ----

struct ParentCase {
  const char* Name;
  std::optional<Bytes> Path;
  // A path with fewer than two nodes in front of its first end has no parent, and the result is
  // null rather than a path holding only an end node.
  std::optional<Bytes> Expected;
};


class ParentDevicePathTest : public DevicePathTest, public ::testing::WithParamInterface<ParentCase> {};

TEST_P(ParentDevicePathTest, DropsLastNode) {
  EXPECT_EQ(Take(ParentDevicePath(store_.Place(GetParam().Path))), GetParam().Expected);
}

// UpToInstanceEnd drops kPci and everything behind it, including the second instance, which leaves
// 12 + 4 = 16 bytes.
INSTANTIATE_TEST_SUITE_P(
    Paths, ParentDevicePathTest,
    ::testing::Values(ParentCase{"NullPath", std::nullopt, std::nullopt},
                      ParentCase{"EndOnly", kEnd, std::nullopt},
                      ParentCase{"OneNodeHasNoParent", Join({kAcpi, kEnd}), std::nullopt},
                      ParentCase{"TwoNodes", Join({kAcpi, kPci, kEnd}), Join({kAcpi, kEnd})},
                      ParentCase{"ThreeNodes", Join({kAcpi, kPci, kUart, kEnd}), Join({kAcpi, kPci, kEnd})},
                      ParentCase{"UpToInstanceEnd", Join({kAcpi, kPci, kInstanceEnd, kUart, kEnd}),
                                 Join({kAcpi, kEnd})},
                      ParentCase{"AliasEndReplaced", Join({kAcpi, kPci, kAliasEnd}), Join({kAcpi, kEnd})},
                      ParentCase{"TypeZeroEndsThePath", Join({kAcpi, kPci, kTypeZero}), Join({kAcpi, kEnd})},
                      ParentCase{"PathCutByTypeZero", Bytes{0x00, 0x00, 0x00, 0x08}, std::nullopt}),
    RowName());

// ---- Pool exhaustion ----

TEST_F(DevicePathTest, ExhaustedPoolGivesNull) {
  // Two nodes are needed: with only one, ParentDevicePath would return null even without a failed
  // allocation.
  const EFI_DEVICE_PATH_PROTOCOL* Path = store_.Place(Join({kAcpi, kPci, kEnd}));
  const EFI_DEVICE_PATH_PROTOCOL* Node = store_.Place(kUart);
  host::Platform& Platform = host::Platform::Current();

  // Armed again before each call, so that every function meets a failure of its own.
  Platform.FailAllocation(1);
  EXPECT_EQ(DuplicateDevicePath(Path), nullptr);
  Platform.FailAllocation(1);
  EXPECT_EQ(AppendDevicePathNode(Path, Node), nullptr);
  Platform.FailAllocation(1);
  // Two null arguments normally give a path with only an end node, which is allocated too and can
  // therefore fail.
  EXPECT_EQ(AppendDevicePathNode(nullptr, nullptr), nullptr);
  Platform.FailAllocation(1);
  EXPECT_EQ(ParentDevicePath(Path), nullptr);
}

}  // namespace
