// ConnectController and DisconnectController with toy drivers, and the disconnects
// that uninstalling an interface asks for.
#include <deque>
#include <string>
#include <vector>

#include "tests/fixture/image_fixture.h"
#include "tests/platform/toy_driver.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

using Log = std::vector<std::string>;

// Connects and disconnects toy drivers on one controller and judges the result by the log they
// share. NewDriver stores a driver, points it at log_ and installs it; a test may then change what
// the driver consumes before it connects. Starts are logged as name:Start and stops as
// name:Stop(n), where n is the number of children the call is to stop, so comparing the whole log
// checks order and also that nothing else ran. Handles and open records are read from the platform
// to see what is left behind. A test that makes a driver refuse to stop lifts the refusal and
// disconnects again before it ends.
class DriverConnectTest : public PlatformTest {
 protected:
  ToyDriver& NewDriver(const std::string& name, UINT32 version, size_t children = 0) {
    // The driver is filled in where it will stay, because Install and the callers go on using this
    // object by reference.
    ToyDriver& d = drivers_.emplace_back();
    d.name = name;
    d.children_per_start = children;
    d.log = &log_;
    toy::Install(d, version);
    return d;
  }

  // This is the interface on the controller, and its address is its identity in the tests. It
  // stands before controller_ because members are initialized in order of declaration and the next
  // initializer takes its address.
  int bus_ = 0;
  EFI_HANDLE controller_ = toy::NewController(&bus_);
  // A deque leaves its elements in place when it grows at the end. With a vector, a second
  // NewDriver could move the first driver and leave earlier references dangling.
  std::deque<ToyDriver> drivers_;
  Log log_;
};

struct OrderCase {
  const char* name;
  UINT32 first_installed_version;
  UINT32 second_installed_version;
  // The name of the driver expected to start, which is also the start of the single log entry.
  const char* winner;
};

class ConnectOrder : public DriverConnectTest, public ::testing::WithParamInterface<OrderCase> {};

// Both drivers support the controller; only one can hold it BY_DRIVER.
TEST_P(ConnectOrder, HighestVersionFirstThenInstallationOrder) {
  // Both drivers consume the same interface. Since the log must hold exactly one entry, the test
  // also shows that the losing driver was not started.
  NewDriver("first", GetParam().first_installed_version);
  NewDriver("second", GetParam().second_installed_version);
  EXPECT_EQ(bs()->ConnectController(controller_, nullptr, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(log_, Log{std::string(GetParam().winner) + ":Start"});
}

// The first row can be explained by version alone, since the later driver wins. The second rules
// out a preference for the latest installation, and the third has equal versions, so installation
// order decides.
INSTANTIATE_TEST_SUITE_P(Connect, ConnectOrder,
                         ::testing::Values(OrderCase{.name = "LaterHigherVersion", .first_installed_version = 0x10,
                                                     .second_installed_version = 0x20, .winner = "second"},
                                           OrderCase{.name = "EarlierHigherVersion", .first_installed_version = 0x20,
                                                     .second_installed_version = 0x10, .winner = "first"},
                                           OrderCase{.name = "SameVersion", .first_installed_version = 0x10,
                                                     .second_installed_version = 0x10, .winner = "first"}), RowName());

TEST_F(DriverConnectTest, NamedDriverIsOfferedTheControllerFirst) {
  NewDriver("high", 0x20);
  ToyDriver& low = NewDriver("low", 0x10);
  // The list of driver handles ends with a null. Naming low puts it ahead of high although 0x10 is
  // below 0x20, and high then finds the interface already held.
  EFI_HANDLE named[] = {low.binding.DriverBindingHandle, nullptr};
  EXPECT_EQ(bs()->ConnectController(controller_, named, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(log_, Log{"low:Start"});
}

TEST_F(DriverConnectTest, ConnectWithNoDriverThatStartsIsNotFound) {
  // A valid controller with no driver installed is not found, while a null controller handle is an
  // invalid argument.
  EXPECT_EQ(bs()->ConnectController(controller_, nullptr, nullptr, FALSE), EFI_NOT_FOUND);
  EXPECT_EQ(bs()->ConnectController(nullptr, nullptr, nullptr, FALSE), EFI_INVALID_PARAMETER);
}

TEST_F(DriverConnectTest, EveryDriverThatSupportsTheControllerIsStarted) {
  int other = 0;
  bs()->InstallProtocolInterface(&controller_, &kToyOtherGuid, EFI_NATIVE_INTERFACE, &other);
  NewDriver("bus", 0x10);
  ToyDriver& second = NewDriver("other", 0x10);
  // The second driver is pointed at another interface, so the two do not compete for one. Their
  // versions are equal, so they start in the order of installation.
  second.consumes = &kToyOtherGuid;
  EXPECT_EQ(bs()->ConnectController(controller_, nullptr, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(log_, (Log{"bus:Start", "other:Start"}));
}

TEST_F(DriverConnectTest, RecursiveConnectStartsDriversOnTheChildren) {
  NewDriver("bus", 0x10, 2);
  ToyDriver& leaf = NewDriver("leaf", 0x10);
  leaf.consumes = &kToyPortGuid;

  EXPECT_EQ(bs()->ConnectController(controller_, nullptr, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(log_, Log{"bus:Start"});
  // The bus driver already holds the controller, so nothing new starts there and the status is not
  // found. The recursion still goes down to the two children and starts leaf once on each, so this
  // status does not mean that nothing was started.
  EXPECT_EQ(bs()->ConnectController(controller_, nullptr, nullptr, TRUE), EFI_NOT_FOUND);
  EXPECT_EQ(log_, (Log{"bus:Start", "leaf:Start", "leaf:Start"}));
}

TEST_F(DriverConnectTest, DisconnectStopsTheChildrenAndThenTheDriver) {
  ToyDriver& bus = NewDriver("bus", 0x10, 2);
  bs()->ConnectController(controller_, nullptr, nullptr, FALSE);
  // A copy, so that the handle values are still at hand after the stop, whatever it does to the
  // driver's own list.
  const std::vector<EFI_HANDLE> children = bus.children;
  ASSERT_EQ(platform().ChildrenOf(controller_), children);

  EXPECT_EQ(bs()->DisconnectController(controller_, nullptr, nullptr), EFI_SUCCESS);
  // One call stops both children together, and a second call with a count of 0 then makes the
  // driver let go of the controller. The children must go first because they depend on the driver.
  EXPECT_EQ(log_, (Log{"bus:Start", "bus:Stop(2)", "bus:Stop(0)"}));
  EXPECT_FALSE(platform().IsHandle(children[0]));
  EXPECT_FALSE(platform().IsHandle(children[1]));
  EXPECT_TRUE(platform().OpensOf(controller_, kToyBusGuid).empty());
  // Nothing manages it any more: a second disconnect has nothing to do.
  EXPECT_EQ(bs()->DisconnectController(controller_, nullptr, nullptr), EFI_SUCCESS);
  // The count stays at 3, so the second disconnect succeeded without calling Stop.
  EXPECT_EQ(log_.size(), 3u);
}

TEST_F(DriverConnectTest, DisconnectOfOneChildStopsTheDriverOnlyWithItsLastChild) {
  ToyDriver& bus = NewDriver("bus", 0x10, 2);
  bs()->ConnectController(controller_, nullptr, nullptr, FALSE);
  const std::vector<EFI_HANDLE> children = bus.children;

  EXPECT_EQ(bs()->DisconnectController(controller_, nullptr, children[0]), EFI_SUCCESS);
  // With one of two children gone the driver still has work, so no Stop(0) follows. Removing the
  // second child leaves none, and Stop(1) is then followed by Stop(0).
  EXPECT_EQ(log_, (Log{"bus:Start", "bus:Stop(1)"}));
  EXPECT_TRUE(platform().IsHandle(children[1]));
  EXPECT_EQ(bs()->DisconnectController(controller_, nullptr, children[1]), EFI_SUCCESS);
  EXPECT_EQ(log_, (Log{"bus:Start", "bus:Stop(1)", "bus:Stop(1)", "bus:Stop(0)"}));
}

TEST_F(DriverConnectTest, DisconnectOfOneDriverLeavesTheOthers) {
  int other = 0;
  bs()->InstallProtocolInterface(&controller_, &kToyOtherGuid, EFI_NATIVE_INTERFACE, &other);
  ToyDriver& first = NewDriver("bus", 0x10);
  ToyDriver& second = NewDriver("other", 0x10);
  second.consumes = &kToyOtherGuid;
  bs()->ConnectController(controller_, nullptr, nullptr, FALSE);

  EXPECT_EQ(bs()->DisconnectController(controller_, second.binding.DriverBindingHandle, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(log_, (Log{"bus:Start", "other:Start", "other:Stop(0)"}));
  // The size is asserted before the first entry is read. The remaining open must belong to the
  // first driver, which shows that the named disconnect touched nothing else.
  ASSERT_EQ(platform().OpensOf(controller_, kToyBusGuid).size(), 1u);
  EXPECT_EQ(platform().OpensOf(controller_, kToyBusGuid)[0].AgentHandle,
            first.binding.DriverBindingHandle);
  bs()->DisconnectController(controller_, nullptr, nullptr);
}

TEST_F(DriverConnectTest, DisconnectReportsADriverThatFailsToStop) {
  ToyDriver& bus = NewDriver("bus", 0x10);
  bs()->ConnectController(controller_, nullptr, nullptr, FALSE);
  bus.refuse_stop = true;
  // The driver's refusal reaches the caller as a device error. Once the driver is willing again,
  // the same call succeeds.
  EXPECT_EQ(bs()->DisconnectController(controller_, nullptr, nullptr), EFI_DEVICE_ERROR);
  bus.refuse_stop = false;
  EXPECT_EQ(bs()->DisconnectController(controller_, nullptr, nullptr), EFI_SUCCESS);
}

TEST_F(DriverConnectTest, UninstallAsksTheDriverHoldingTheInterfaceToStop) {
  NewDriver("bus", 0x10, 1);
  bs()->ConnectController(controller_, nullptr, nullptr, FALSE);
  // The caller does not disconnect first: the uninstall does it, children before driver. This was
  // the last interface on the controller, so the handle disappears with it.
  EXPECT_EQ(bs()->UninstallProtocolInterface(controller_, &kToyBusGuid, &bus_), EFI_SUCCESS);
  EXPECT_EQ(log_, (Log{"bus:Start", "bus:Stop(1)", "bus:Stop(0)"}));
  EXPECT_FALSE(platform().IsHandle(controller_));
}

TEST_F(DriverConnectTest, UninstallIsRefusedWhileADriverWillNotLetGo) {
  ToyDriver& bus = NewDriver("bus", 0x10);
  bs()->ConnectController(controller_, nullptr, nullptr, FALSE);
  bus.refuse_stop = true;
  // A refused uninstall must leave the interface in place, because the driver still has it open
  // and would otherwise hold a pointer to something already removed.
  EXPECT_EQ(bs()->UninstallProtocolInterface(controller_, &kToyBusGuid, &bus_), EFI_ACCESS_DENIED);
  EXPECT_EQ(platform().InterfaceOn(controller_, kToyBusGuid), &bus_);
  EXPECT_EQ(platform().OpensOf(controller_, kToyBusGuid).size(), 1u);
  bus.refuse_stop = false;
  bs()->DisconnectController(controller_, nullptr, nullptr);
}

TEST_F(DriverConnectTest, UninstallMultipleIsAllOrNothing) {
  int other = 0;
  bs()->InstallProtocolInterface(&controller_, &kToyOtherGuid, EFI_NATIVE_INTERFACE, &other);
  ToyDriver& bus = NewDriver("bus", 0x10);
  bs()->ConnectController(controller_, nullptr, nullptr, FALSE);
  bus.refuse_stop = true;

  // The first pair could be removed, as no driver holds it, but the second is refused. The call
  // must then leave the first pair on the handle too, so both interfaces are checked afterwards.
  EXPECT_EQ(bs()->UninstallMultipleProtocolInterfaces(controller_, &kToyOtherGuid, &other,
                                                      &kToyBusGuid, &bus_, nullptr),
            EFI_ACCESS_DENIED);
  EXPECT_EQ(platform().InterfaceOn(controller_, kToyOtherGuid), &other);
  EXPECT_EQ(platform().InterfaceOn(controller_, kToyBusGuid), &bus_);

  // A pair that is not on the handle fails the call in the same way.
  int stray = 0;
  EXPECT_EQ(bs()->UninstallMultipleProtocolInterfaces(controller_, &kToyOtherGuid, &other,
                                                      &kToyPortGuid, &stray, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(platform().InterfaceOn(controller_, kToyOtherGuid), &other);
  bus.refuse_stop = false;
  bs()->DisconnectController(controller_, nullptr, nullptr);
}

TEST_F(DriverConnectTest, ReinstallRestartsTheDriverItDisconnected) {
  NewDriver("bus", 0x10);
  bs()->ConnectController(controller_, nullptr, nullptr, FALSE);
  int replacement = 0;
  EXPECT_EQ(bs()->ReinstallProtocolInterface(controller_, &kToyBusGuid, &bus_, &replacement),
            EFI_SUCCESS);
  // Reinstalling stops the driver on the old interface, swaps in the new one and connects again,
  // so the driver starts a second time. There are no children, hence a lone Stop(0).
  EXPECT_EQ(log_, (Log{"bus:Start", "bus:Stop(0)", "bus:Start"}));
  EXPECT_EQ(platform().InterfaceOn(controller_, kToyBusGuid), &replacement);
  bs()->DisconnectController(controller_, nullptr, nullptr);
}

}  // namespace
