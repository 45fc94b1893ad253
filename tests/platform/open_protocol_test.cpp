// The open-protocol rules: which opens may stand together, what a second open of a
// held interface is told, the parameter checks, and the open list that CloseProtocol
// and OpenProtocolInformation work on.
#include "tests/fixture/image_fixture.h"
#include "tests/platform/toy_driver.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

// Checks how the firmware's protocol services record and refuse opens of one toy bus interface.
// The fixture builds a controller handle that carries the interface and two agent handles, and its
// Open helper turns an agent and a mode into an OpenProtocol call. One table makes a first open
// and then judges the second; another damages the arguments and expects a refusal that records
// nothing. The remaining tests call the services directly and read the open list back through
// OpenProtocolInformation or the platform's OpensOf. Googletest builds the fixture anew for every
// test and table row, so opens do not carry over.
constexpr UINT32 kByDriver = EFI_OPEN_PROTOCOL_BY_DRIVER;
constexpr UINT32 kExclusive = EFI_OPEN_PROTOCOL_EXCLUSIVE;
// These two bits together count as one mode: the rules below accept the pair, whereas kGet |
// kByDriver is refused as two modes.
constexpr UINT32 kByDriverExclusive = EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE;
constexpr UINT32 kGet = EFI_OPEN_PROTOCOL_GET_PROTOCOL;
constexpr UINT32 kByChild = EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER;

// The handles are made by member initializers, which run after the base constructor but before
// SetUp, so the platform has to be usable as soon as PlatformTest is constructed.
class OpenProtocolTest : public PlatformTest {
 protected:
  // Agents are plain handles with no driver binding: nothing can make them let go.
  EFI_HANDLE NewHandle(int* interface) {
    // A null handle asks InstallProtocolInterface to create a new one and write it back here.
    EFI_HANDLE h = nullptr;
    // Installed under kToyOtherGuid so that an agent does not carry the bus protocol; the
    // missing-protocol test relies on that.
    bs()->InstallProtocolInterface(&h, &kToyOtherGuid, EFI_NATIVE_INTERFACE, interface);
    return h;
  }
  // The controller is the handle itself, except for a BY_CHILD_CONTROLLER open, whose
  // child is the agent's own handle.
  EFI_STATUS Open(EFI_HANDLE agent, UINT32 attributes) {
    // The pointer is dropped here. Tests that care about the interface handed out call
    // OpenProtocol themselves.
    VOID* iface = nullptr;
    // A child open naming handle_ as its own controller is an invalid parameter (row
    // ByChildOfItself), so the agent stands in as the child.
    return bs()->OpenProtocol(handle_, &kToyBusGuid, &iface, agent,
                              attributes == kByChild ? agent : handle_, attributes);
  }

  // Only the addresses matter, as distinct interface pointers. Members initialise in declaration
  // order, so these come before the handles built on them.
  int bus_ = 0, a_ = 0, b_ = 0;
  EFI_HANDLE handle_ = toy::NewController(&bus_);
  EFI_HANDLE agent_a_ = NewHandle(&a_);
  EFI_HANDLE agent_b_ = NewHandle(&b_);
};

// One rule: agent_a_ opens with first, then the chosen agent opens with second. Only the second
// status is compared with expected; the first open has to succeed.
struct SecondOpenCase {
  const char* name;
  UINT32 first;
  // True repeats the open as agent_a_, false makes it as agent_b_.
  bool same_agent;
  UINT32 second;
  EFI_STATUS expected;
};

class SecondOpen : public OpenProtocolTest, public ::testing::WithParamInterface<SecondOpenCase> {};

TEST_P(SecondOpen, IsAnsweredByTheOpenRules) {
  const SecondOpenCase& c = GetParam();
  // An ASSERT, because without a standing first open the second answer would say nothing about the
  // rules.
  ASSERT_EQ(Open(agent_a_, c.first), EFI_SUCCESS);
  EXPECT_EQ(Open(c.same_agent ? agent_a_ : agent_b_, c.second), c.expected);
}

// EFI_ALREADY_STARTED needs both the same agent and the same driver mode: kByDriver twice by
// agent_a_ gives it, but kByDriver after kByDriverExclusive by agent_a_ is denied. A repeated
// plain kExclusive is denied even to its holder. The last four rows show that GET and BY_CHILD
// opens stand beside a BY_DRIVER open, whichever comes first.
INSTANTIATE_TEST_SUITE_P(
    Rules, SecondOpen,
    ::testing::Values(
        SecondOpenCase{.name = "ByDriverSameAgent", .first = kByDriver, .same_agent = true, .second = kByDriver,
                       .expected = EFI_ALREADY_STARTED},
        SecondOpenCase{.name = "ByDriverOtherAgent", .first = kByDriver, .same_agent = false, .second = kByDriver,
                       .expected = EFI_ACCESS_DENIED},
        SecondOpenCase{.name = "ByDriverOverExclusive", .first = kExclusive, .same_agent = true, .second = kByDriver,
                       .expected = EFI_ACCESS_DENIED},
        SecondOpenCase{.name = "ByDriverOverByDriverExclusive", .first = kByDriverExclusive, .same_agent = true,
                       .second = kByDriver, .expected = EFI_ACCESS_DENIED},
        SecondOpenCase{.name = "ByDriverExclusiveSameAgent", .first = kByDriverExclusive, .same_agent = true,
                       .second = kByDriverExclusive, .expected = EFI_ALREADY_STARTED},
        SecondOpenCase{.name = "ByDriverExclusiveOtherAgent", .first = kByDriverExclusive, .same_agent = false,
                       .second = kByDriverExclusive, .expected = EFI_ACCESS_DENIED},
        SecondOpenCase{.name = "ExclusiveOverExclusive", .first = kExclusive, .same_agent = true, .second = kExclusive,
                       .expected = EFI_ACCESS_DENIED},
        SecondOpenCase{.name = "ExclusiveOverADriverThatCannotStop", .first = kByDriver, .same_agent = false,
                       .second = kExclusive, .expected = EFI_ACCESS_DENIED},
        SecondOpenCase{.name = "GetBesideByDriver", .first = kByDriver, .same_agent = false, .second = kGet,
                       .expected = EFI_SUCCESS},
        SecondOpenCase{.name = "ByChildBesideByDriver", .first = kByDriver, .same_agent = true, .second = kByChild,
                       .expected = EFI_SUCCESS},
        SecondOpenCase{.name = "ByDriverBesideGet", .first = kGet, .same_agent = false, .second = kByDriver,
                       .expected = EFI_SUCCESS},
        SecondOpenCase{.name = "ByDriverBesideByChild", .first = kByChild, .same_agent = false, .second = kByDriver,
                       .expected = EFI_SUCCESS}), RowName());

// EFI_ALREADY_STARTED is an error code, yet the caller still receives the interface, so callers
// may use the pointer after this one failure.
TEST_F(OpenProtocolTest, AlreadyStartedStillHandsOutTheInterface) {
  ASSERT_EQ(Open(agent_a_, kByDriver), EFI_SUCCESS);
  // Starts null so that the address checked below can only have come from the second open.
  VOID* iface = nullptr;
  EXPECT_EQ(bs()->OpenProtocol(handle_, &kToyBusGuid, &iface, agent_a_, handle_, kByDriver),
            EFI_ALREADY_STARTED);
  EXPECT_EQ(iface, &bus_);
}

// The counterpart of the row ExclusiveOverADriverThatCannotStop: this holder is a real driver that
// can be stopped, so the exclusive open succeeds instead of being denied.
TEST_F(OpenProtocolTest, ExclusiveOpenStopsTheDriverHoldingTheInterface) {
  ToyDriver driver;
  std::vector<std::string> log;
  driver.name = "bus";
  // The driver writes into this local vector, so log has to stay alive for as long as the driver
  // may be called.
  driver.log = &log;
  toy::Install(driver, 0x10);
  ASSERT_EQ(bs()->ConnectController(handle_, nullptr, nullptr, FALSE), EFI_SUCCESS);

  EXPECT_EQ(Open(agent_a_, kExclusive), EFI_SUCCESS);
  // No DisconnectController is called here, so the Stop entry can only come from the exclusive
  // open itself.
  EXPECT_EQ(log, (std::vector<std::string>{"bus:Start", "bus:Stop(0)"}));
  // And now the driver cannot have it back.
  EXPECT_EQ(bs()->ConnectController(handle_, nullptr, nullptr, FALSE), EFI_NOT_FOUND);
}

// Flags that each spoil or swap one argument of an otherwise acceptable call, so a refusal points
// to a single cause.
struct BadOpenCase {
  const char* name;
  bool null_protocol;
  bool null_interface;
  bool bad_handle;
  bool null_agent;
  bool null_controller;
  // Passes handle_ as the controller in place of agent_b_; null_controller takes precedence over
  // it.
  bool controller_is_handle;
  UINT32 attributes;
};

class BadOpen : public OpenProtocolTest, public ::testing::WithParamInterface<BadOpenCase> {};

TEST_P(BadOpen, IsInvalidParameter) {
  const BadOpenCase& c = GetParam();
  int stray = 0;
  VOID* iface = &stray;
  EFI_HANDLE controller = c.controller_is_handle ? handle_ : agent_b_;
  // For bad_handle the address of a local int is passed, a valid pointer that was never created as
  // a handle.
  EXPECT_EQ(bs()->OpenProtocol(c.bad_handle ? static_cast<EFI_HANDLE>(&stray) : handle_,
                               c.null_protocol ? nullptr : &kToyBusGuid,
                               c.null_interface ? nullptr : &iface, c.null_agent ? nullptr : agent_a_,
                               c.null_controller ? nullptr : controller, c.attributes),
            EFI_INVALID_PARAMETER);
  // A refused call must not leave a record behind, or later opens would be judged against it.
  EXPECT_TRUE(platform().OpensOf(handle_, kToyBusGuid).empty());
}

// The null-argument and bad-handle rows use kGet, which needs no controller, so only the spoiled
// argument can be at fault. The driver and exclusive rows then drop the agent or controller that
// those modes do need.
INSTANTIATE_TEST_SUITE_P(
    Parameters, BadOpen,
    ::testing::Values(BadOpenCase{.name = "NullProtocol", .null_protocol = true, .null_interface = false,
                                  .bad_handle = false, .null_agent = false, .null_controller = false,
                                  .controller_is_handle = false, .attributes = kGet},
                      BadOpenCase{.name = "NullInterface", .null_protocol = false, .null_interface = true,
                                  .bad_handle = false, .null_agent = false, .null_controller = false,
                                  .controller_is_handle = false, .attributes = kGet},
                      BadOpenCase{.name = "NotAHandle", .null_protocol = false, .null_interface = false,
                                  .bad_handle = true, .null_agent = false, .null_controller = false,
                                  .controller_is_handle = false, .attributes = kGet},
                      BadOpenCase{.name = "NoAttributes", .null_protocol = false, .null_interface = false,
                                  .bad_handle = false, .null_agent = false, .null_controller = false,
                                  .controller_is_handle = false, .attributes = 0},
                      BadOpenCase{.name = "TwoModes", .null_protocol = false, .null_interface = false,
                                  .bad_handle = false, .null_agent = false, .null_controller = false,
                                  .controller_is_handle = false, .attributes = kGet | kByDriver},
                      BadOpenCase{.name = "ByDriverWithoutController", .null_protocol = false, .null_interface = false,
                                  .bad_handle = false, .null_agent = false, .null_controller = true,
                                  .controller_is_handle = false, .attributes = kByDriver},
                      BadOpenCase{.name = "ByDriverWithoutAgent", .null_protocol = false, .null_interface = false,
                                  .bad_handle = false, .null_agent = true, .null_controller = false,
                                  .controller_is_handle = false, .attributes = kByDriver},
                      BadOpenCase{.name = "ExclusiveWithoutAgent", .null_protocol = false, .null_interface = false,
                                  .bad_handle = false, .null_agent = true, .null_controller = false,
                                  .controller_is_handle = false, .attributes = kExclusive},
                      BadOpenCase{.name = "ByChildOfItself", .null_protocol = false, .null_interface = false,
                                  .bad_handle = false, .null_agent = false, .null_controller = false,
                                  .controller_is_handle = true, .attributes = kByChild}), RowName());

TEST_F(OpenProtocolTest, MissingProtocolIsUnsupportedAndClearsTheInterface) {
  int stray = 0;
  // Starts non-null so that the null checked below proves the failing call wrote to it.
  VOID* iface = &stray;
  EXPECT_EQ(bs()->OpenProtocol(agent_a_, &kToyBusGuid, &iface, agent_a_, nullptr, kGet),
            EFI_UNSUPPORTED);
  EXPECT_EQ(iface, nullptr);
  // With TEST_PROTOCOL a null interface pointer is allowed, so the answer is still EFI_UNSUPPORTED
  // and not EFI_INVALID_PARAMETER.
  EXPECT_EQ(bs()->OpenProtocol(agent_a_, &kToyBusGuid, nullptr, agent_a_, nullptr,
                               EFI_OPEN_PROTOCOL_TEST_PROTOCOL),
            EFI_UNSUPPORTED);
}

// The exception to the NullInterface row: this mode merely asks whether the protocol is there, so
// it needs no place for a pointer and adds nothing to the open list.
TEST_F(OpenProtocolTest, TestProtocolNeedsNoInterfaceAndLeavesNoOpen) {
  EXPECT_EQ(bs()->OpenProtocol(handle_, &kToyBusGuid, nullptr, agent_a_, nullptr,
                               EFI_OPEN_PROTOCOL_TEST_PROTOCOL),
            EFI_SUCCESS);
  EXPECT_TRUE(platform().OpensOf(handle_, kToyBusGuid).empty());
}

// Three opens make two entries: the two identical ones by agent_a_ share an entry with OpenCount
// 2, and agent_b_ gets its own.
TEST_F(OpenProtocolTest, RepeatedOpensAreCountedAndOneCloseEndsThemAll) {
  ASSERT_EQ(Open(agent_a_, kGet), EFI_SUCCESS);
  ASSERT_EQ(Open(agent_a_, kGet), EFI_SUCCESS);
  ASSERT_EQ(Open(agent_b_, kGet), EFI_SUCCESS);

  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
  UINTN count = 0;
  ASSERT_EQ(bs()->OpenProtocolInformation(handle_, &kToyBusGuid, &entries, &count), EFI_SUCCESS);
  // Has to stop the test on a mismatch, since entries[0] and entries[1] are read next.
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(entries[0].AgentHandle, agent_a_);
  EXPECT_EQ(entries[0].ControllerHandle, handle_);
  EXPECT_EQ(entries[0].Attributes, kGet);
  EXPECT_EQ(entries[0].OpenCount, 2u);
  EXPECT_EQ(entries[1].AgentHandle, agent_b_);
  // The service allocates the array from pool and the caller owns it.
  bs()->FreePool(entries);

  // CloseProtocol takes no attributes or count: one call removes the agent's entry although its
  // OpenCount was 2.
  EXPECT_EQ(bs()->CloseProtocol(handle_, &kToyBusGuid, agent_a_, handle_), EFI_SUCCESS);
  ASSERT_EQ(platform().OpensOf(handle_, kToyBusGuid).size(), 1u);
  EXPECT_EQ(platform().OpensOf(handle_, kToyBusGuid)[0].AgentHandle, agent_b_);
}

// Each of the first three closes gets one thing wrong: the agent, the controller, then the
// protocol. A null agent is a parameter error instead.
TEST_F(OpenProtocolTest, CloseWithoutAMatchingOpenIsNotFound) {
  ASSERT_EQ(Open(agent_a_, kByDriver), EFI_SUCCESS);
  EXPECT_EQ(bs()->CloseProtocol(handle_, &kToyBusGuid, agent_b_, handle_), EFI_NOT_FOUND);
  EXPECT_EQ(bs()->CloseProtocol(handle_, &kToyBusGuid, agent_a_, agent_b_), EFI_NOT_FOUND);
  EXPECT_EQ(bs()->CloseProtocol(handle_, &kToyPortGuid, agent_a_, handle_), EFI_NOT_FOUND);
  EXPECT_EQ(bs()->CloseProtocol(handle_, &kToyBusGuid, nullptr, handle_), EFI_INVALID_PARAMETER);
  // Succeeds only if the refused closes above left the open in place; the repeat after it finds
  // nothing.
  EXPECT_EQ(bs()->CloseProtocol(handle_, &kToyBusGuid, agent_a_, handle_), EFI_SUCCESS);
  EXPECT_EQ(bs()->CloseProtocol(handle_, &kToyBusGuid, agent_a_, handle_), EFI_NOT_FOUND);
}

}  // namespace
