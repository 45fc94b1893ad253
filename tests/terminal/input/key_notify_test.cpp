// Key notification: which registrations a key calls, the dispatch's walk when
// functions unregister themselves, one list across terminals, the 50 ms polling of
// a registration, and the drop of every registration at a terminal's start.
#include <cstring>
#include <string>
#include <vector>

#include "terminal/input/text_input.h"
#include "tests/fixture/terminal_input_fixture.h"

namespace {

// What the notification functions saw, in call order.
struct Call {
  int function;
  EFI_KEY_DATA key_data;
  uint64_t time_ns;
};
std::vector<Call> g_calls;

void Record(int function, const EFI_KEY_DATA* key_data) {
  g_calls.push_back({function, *key_data, host::Platform::Current().NowNs()});
}
EFI_STATUS EFIAPI Notify1(EFI_KEY_DATA* KeyData) {
  Record(1, KeyData);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Notify2(EFI_KEY_DATA* KeyData) {
  Record(2, KeyData);
  return EFI_SUCCESS;
}

// A function that unregisters its own registration when called.
EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* g_unregister_through = nullptr;
EFI_HANDLE g_own_handle = nullptr;
EFI_STATUS EFIAPI UnregisterSelf(EFI_KEY_DATA* KeyData) {
  Record(3, KeyData);
  EXPECT_EQ(g_unregister_through->UnregisterKeyNotify(g_unregister_through, g_own_handle), EFI_SUCCESS);
  // The key data handed over stays readable after the registration is gone.
  Record(3, KeyData);
  return EFI_SUCCESS;
}

// A function that ends its registration and makes a new one for another function,
// which the pool is free to place where the old entry was.
EFI_STATUS EFIAPI ReRegisterAsNotify2(EFI_KEY_DATA* KeyData) {
  Record(4, KeyData);
  EXPECT_EQ(g_unregister_through->UnregisterKeyNotify(g_unregister_through, g_own_handle), EFI_SUCCESS);
  EFI_KEY_DATA other = *KeyData;
  other.Key.UnicodeChar = u'o';
  EXPECT_EQ(g_unregister_through->RegisterKeyNotify(g_unregister_through, &other, Notify2, &g_own_handle),
            EFI_SUCCESS);
  return EFI_SUCCESS;
}

std::vector<int> CalledFunctions() {
  std::vector<int> functions;
  for (const Call& call : g_calls) functions.push_back(call.function);
  return functions;
}

EFI_KEY_DATA KeyData(UINT16 scan, CHAR16 ch, UINT32 shift = 0, EFI_KEY_TOGGLE_STATE toggle = 0) {
  EFI_KEY_DATA data;
  std::memset(&data, 0, sizeof(data));
  data.Key = {scan, ch};
  data.KeyState = {shift, toggle};
  return data;
}

class KeyNotifyTest : public TerminalInputTest {
 protected:
  void SetUp() override {
    TerminalInputTest::SetUp();
    g_calls.clear();
  }
  EFI_HANDLE Register(TERMINAL_DEVICE* t, EFI_KEY_DATA data, EFI_KEY_NOTIFY_FUNCTION function) {
    EFI_HANDLE handle = nullptr;
    EXPECT_EQ(t->SimpleInputEx.RegisterKeyNotify(&t->SimpleInputEx, &data, function, &handle), EFI_SUCCESS);
    return handle;
  }
  EFI_STATUS Unregister(TERMINAL_DEVICE* t, EFI_HANDLE handle) {
    return t->SimpleInputEx.UnregisterKeyNotify(&t->SimpleInputEx, handle);
  }
  void Type(TERMINAL_DEVICE* t, std::string_view bytes) {
    Line(0).Send(bytes);
    ReadSettledKeys(t);
  }
};

struct MatchCase {
  const char* name;
  EFI_KEY_DATA registered;
  EFI_KEY_TOGGLE_STATE toggle_state;  // the terminal's, set before typing
  std::string typed;
  size_t calls;
};

TEST_F(KeyNotifyTest, RegistrationsMatchKeyShiftAndToggleState) {
  constexpr UINT32 kValid = EFI_SHIFT_STATE_VALID;
  const MatchCase cases[] = {
      {.name = "ctrl_a_for_byte_01", .registered = KeyData(0, u'a', kValid | EFI_LEFT_CONTROL_PRESSED),
       .toggle_state = 0x80, .typed = "\x01", .calls = 1},
      {.name = "ctrl_a_not_for_a", .registered = KeyData(0, u'a', kValid | EFI_LEFT_CONTROL_PRESSED),
       .toggle_state = 0x80, .typed = "a", .calls = 0},
      {.name = "right_ctrl_matches_left", .registered = KeyData(0, u'a', kValid | EFI_RIGHT_CONTROL_PRESSED),
       .toggle_state = 0x80, .typed = "\x01", .calls = 1},
      {.name = "alt_never_pressed", .registered = KeyData(0, u'a', kValid | EFI_LEFT_ALT_PRESSED),
       .toggle_state = 0x80, .typed = "\x01a", .calls = 0},
      {.name = "shift_never_pressed", .registered = KeyData(0, u'A', kValid | EFI_LEFT_SHIFT_PRESSED),
       .toggle_state = 0x80, .typed = "A", .calls = 0},
      {.name = "no_shift_state_for_both", .registered = KeyData(0, u'a', 0x00000008), .toggle_state = 0x80,
       .typed = "a\x01", .calls = 2},
      {.name = "valid_without_bits_for_both", .registered = KeyData(0, u'a', kValid), .toggle_state = 0x80,
       .typed = "a\x01", .calls = 2},
      {.name = "char_must_be_equal", .registered = KeyData(0, u'b'), .toggle_state = 0x80, .typed = "aB", .calls = 0},
      {.name = "scan_code", .registered = KeyData(SCAN_F1, 0), .toggle_state = 0x80, .typed = "\x1bOP\x1bOQ",
       .calls = 1},
      {.name = "scan_0_char_0_for_any_scan_key", .registered = KeyData(0, 0), .toggle_state = 0x80,
       .typed = "\x1bOP\x1b[A" "x", .calls = 2},
      {.name = "char_0_for_nul", .registered = KeyData(0, 0), .toggle_state = 0x80, .typed = std::string(1, '\0'),
       .calls = 1},
      {.name = "toggle_must_equal", .registered = KeyData(0, u'a', 0, 0x80), .toggle_state = 0x82, .typed = "a",
       .calls = 0},
      {.name = "toggle_equal", .registered = KeyData(0, u'a', 0, 0x82), .toggle_state = 0x82, .typed = "a",
       .calls = 1},
      {.name = "toggle_without_valid_bit", .registered = KeyData(0, u'a', 0, 0x02), .toggle_state = 0x81,
       .typed = "a", .calls = 1},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    TERMINAL_DEVICE* t = AddTerminalOnPort(0);
    t->ToggleState = c.toggle_state;
    const EFI_HANDLE handle = Register(t, c.registered, Notify1);
    Type(t, c.typed);
    EXPECT_EQ(g_calls.size(), c.calls);
    EXPECT_EQ(Unregister(t, handle), EFI_SUCCESS);
  }
}

TEST_F(KeyNotifyTest, FunctionReceivesTheRegisteredKeyData) {
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  const EFI_KEY_DATA any_scan = KeyData(0, 0, 0, 0);
  Register(t, any_scan, Notify1);
  Type(t, "\x1bOP");
  ASSERT_EQ(g_calls.size(), 1u);
  // Field by field: the record's padding after KeyToggleState holds no value.
  const EFI_KEY_DATA& got = g_calls[0].key_data;
  EXPECT_EQ(got.Key.ScanCode, any_scan.Key.ScanCode);
  EXPECT_EQ(got.Key.UnicodeChar, any_scan.Key.UnicodeChar);
  EXPECT_EQ(got.KeyState.KeyShiftState, any_scan.KeyState.KeyShiftState);
  EXPECT_EQ(got.KeyState.KeyToggleState, any_scan.KeyState.KeyToggleState);
}

TEST_F(KeyNotifyTest, EachMatchingRegistrationIsCalledOnceInRegistrationOrder) {
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  Register(t, KeyData(0, u'x'), Notify2);
  Register(t, KeyData(0, u'y'), Notify1);
  Register(t, KeyData(0, u'x'), Notify1);
  Register(t, KeyData(0, u'x'), Notify1);  // the same key and function again: called again
  Type(t, "x");
  EXPECT_EQ(CalledFunctions(), (std::vector<int>{2, 1, 1}));
}

// A function that unregisters itself ends its entry; the walk starts again at the
// head and passes over the entries already called, so every other matching entry
// is still called exactly once.
TEST_F(KeyNotifyTest, SelfUnregisteringFunctionsLeaveTheOthersCalledOnce) {
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  g_unregister_through = &t->SimpleInputEx;
  Register(t, KeyData(0, u'x'), Notify1);
  g_own_handle = Register(t, KeyData(0, u'x'), UnregisterSelf);
  Register(t, KeyData(0, u'x'), Notify2);
  Type(t, "x");
  EXPECT_EQ(CalledFunctions(), (std::vector<int>{1, 3, 3, 2}));
  EXPECT_EQ(g_calls[2].key_data.Key.UnicodeChar, u'x');

  g_calls.clear();
  Type(t, "x");
  EXPECT_EQ(CalledFunctions(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Unregister(t, g_own_handle), EFI_INVALID_PARAMETER);
}

// The entries behind one that replaced itself are still called: the walk does not
// take the new registration at the old address for the old one.
TEST_F(KeyNotifyTest, FunctionThatReplacesItsRegistrationLeavesTheOthersCalled) {
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  g_unregister_through = &t->SimpleInputEx;
  g_own_handle = Register(t, KeyData(0, u'x'), ReRegisterAsNotify2);
  Register(t, KeyData(0, u'x'), Notify1);
  Register(t, KeyData(0, u'x'), Notify1);
  Type(t, "x");
  EXPECT_EQ(CalledFunctions(), (std::vector<int>{4, 1, 1}));
  g_calls.clear();
  Type(t, "o");
  EXPECT_EQ(CalledFunctions(), (std::vector<int>{2}));
}

TEST_F(KeyNotifyTest, SelfUnregisteringOnlyEntry) {
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  g_unregister_through = &t->SimpleInputEx;
  g_own_handle = Register(t, KeyData(0, u'x'), UnregisterSelf);
  Type(t, "xx");
  EXPECT_EQ(CalledFunctions(), (std::vector<int>{3, 3}));
  EXPECT_EQ(KeyNotifyList.Head, nullptr);
  EXPECT_EQ(KeyNotifyList.Tail, nullptr);
}

// The list is one for the whole image: a registration made through terminal A is
// called for a key typed on terminal B as soon as something polls B.
TEST_F(KeyNotifyTest, RegistrationThroughOneTerminalSeesKeysOfAnother) {
  TERMINAL_DEVICE* a = AddTerminalOnPort(0);
  TERMINAL_DEVICE* b = AddTerminalOnPort(1);
  Register(a, KeyData(0, u'q'), Notify1);
  Line(1).Send("q");
  Advance(200 * kMs);  // A's polling does not read B
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(ReadReadyKeys(b), Chars("q"));
  EXPECT_EQ(CalledFunctions(), (std::vector<int>{1}));
}

// With a registration and nobody reading, the terminal is polled every 50 ms.
TEST_F(KeyNotifyTest, RegistrationIsServedWithinAPollPeriodWhenNobodyReads) {
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  Register(t, KeyData(0, u'a', EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED), Notify1);
  EXPECT_TRUE(platform().DescribeEvent(t->KeyNotifyTimer)->timer_periodic);
  const uint64_t ctrl_a_at = Now() + 7 * kMs;
  Line(0).SendAt(ctrl_a_at, "\x01");
  Line(0).SendAt(ctrl_a_at + 300 * kMs, "a");
  Advance(600 * kMs);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_LE(g_calls[0].time_ns - ctrl_a_at, 50 * kMs);
  EXPECT_EQ(g_calls[0].key_data.KeyState.KeyShiftState, EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED);
}

// Unregistering one of two registrations keeps the terminal's polling for the one
// left; unregistering the last stops it.
TEST_F(KeyNotifyTest, PollingLastsAsLongAsARegistrationIsLeft) {
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  const EFI_HANDLE first = Register(t, KeyData(0, u'z'), Notify1);
  const EFI_HANDLE second = Register(t, KeyData(0, u'z'), Notify2);
  ASSERT_EQ(Unregister(t, first), EFI_SUCCESS);
  EXPECT_TRUE(platform().DescribeEvent(t->KeyNotifyTimer)->timer_armed);
  Line(0).Send("z");
  Advance(200 * kMs);
  EXPECT_EQ(CalledFunctions(), (std::vector<int>{2})) << "served without a reader";

  ASSERT_EQ(Unregister(t, second), EFI_SUCCESS);
  EXPECT_FALSE(platform().DescribeEvent(t->KeyNotifyTimer)->timer_armed);
}

// Registrations made through two terminals keep both polling until the last one is
// gone, whichever terminal it is removed through; then every terminal stops, those
// in TerminalTable at once, one outside it at its next tick.
TEST_F(KeyNotifyTest, PollingStopsOnEveryTerminalWithTheLastRegistration) {
  TERMINAL_DEVICE* a = AddTerminalOnPort(0, {}, true);
  TERMINAL_DEVICE* b = AddTerminalOnPort(1, {}, true);
  TERMINAL_DEVICE* outside = AddTerminal(nullptr);
  const EFI_HANDLE through_a = Register(a, KeyData(0, u'z'), Notify1);
  const EFI_HANDLE through_b = Register(b, KeyData(0, u'z'), Notify1);
  const EFI_HANDLE through_outside = Register(outside, KeyData(0, u'z'), Notify1);
  ASSERT_EQ(Unregister(a, through_a), EFI_SUCCESS);
  ASSERT_EQ(Unregister(a, through_outside), EFI_SUCCESS);
  EXPECT_TRUE(platform().DescribeEvent(b->KeyNotifyTimer)->timer_armed);
  EXPECT_TRUE(platform().DescribeEvent(outside->KeyNotifyTimer)->timer_armed);

  ASSERT_EQ(Unregister(a, through_b), EFI_SUCCESS);
  EXPECT_FALSE(platform().DescribeEvent(a->KeyNotifyTimer)->timer_armed);
  EXPECT_FALSE(platform().DescribeEvent(b->KeyNotifyTimer)->timer_armed);
  Advance(60 * kMs);
  EXPECT_FALSE(platform().DescribeEvent(outside->KeyNotifyTimer)->timer_armed);
}

TEST_F(KeyNotifyTest, UnknownHandlesAreRefused) {
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  const EFI_HANDLE handle = Register(t, KeyData(0, u'z'), Notify1);
  int not_an_entry = 0;
  EXPECT_EQ(Unregister(t, &not_an_entry), EFI_INVALID_PARAMETER);
  EXPECT_EQ(t->KeyPositionInput.UnregisterKeyNotify(&t->KeyPositionInput, handle), EFI_SUCCESS);
  EXPECT_EQ(Unregister(t, handle), EFI_INVALID_PARAMETER);
}

// What every start of a terminal does: the registrations are freed (the fixture's
// leak check sees it) and their handles no longer name anything.
TEST_F(KeyNotifyTest, DroppedRegistrationsAreFreedAndTheirHandlesRefused) {
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  const EFI_HANDLE first = Register(t, KeyData(0, u'z'), Notify1);
  EFI_KEY_DATA data = KeyData(0, u'y');
  EFI_HANDLE second = nullptr;
  ASSERT_EQ(t->KeyPositionInput.RegisterKeyNotify(&t->KeyPositionInput, &data, Notify2, &second), EFI_SUCCESS);
  const size_t live = platform().LiveBlocksSinceEntry();
  DropAllKeyNotifications();
  EXPECT_EQ(platform().LiveBlocksSinceEntry(), live - 2);
  EXPECT_EQ(KeyNotifyList.Head, nullptr);
  EXPECT_EQ(KeyNotifyList.Tail, nullptr);
  EXPECT_EQ(Unregister(t, first), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Unregister(t, second), EFI_INVALID_PARAMETER);
  Type(t, "zy");
  EXPECT_TRUE(g_calls.empty());
}

// A handle stays its registration's alone: after the registration is dropped, the
// handle is refused even when a newer registration sits at the same address, and
// the newer one stays registered.
TEST_F(KeyNotifyTest, StaleHandleNeverNamesANewerRegistration) {
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  const EFI_HANDLE dropped = Register(t, KeyData(0, u'z'), Notify1);
  DropAllKeyNotifications();
  const EFI_HANDLE unregistered = Register(t, KeyData(0, u'z'), Notify1);
  ASSERT_EQ(Unregister(t, unregistered), EFI_SUCCESS);
  // The plain build's pool gives the freed address back at once (the sanitizers'
  // allocator holds freed blocks back).
  const EFI_HANDLE live = Register(t, KeyData(0, u'z'), Notify2);
  EXPECT_NE(live, dropped);
  EXPECT_NE(live, unregistered);

  EXPECT_EQ(Unregister(t, dropped), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Unregister(t, unregistered), EFI_INVALID_PARAMETER);
  Type(t, "z");
  EXPECT_EQ(CalledFunctions(), (std::vector<int>{2}));
  EXPECT_EQ(Unregister(t, live), EFI_SUCCESS);
}

TEST_F(KeyNotifyTest, RegistrationWithoutPoolChangesNothing) {
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  EFI_KEY_DATA data = KeyData(0, u'z');
  EFI_HANDLE handle = nullptr;
  platform().FailAllocation(1);
  EXPECT_EQ(t->SimpleInputEx.RegisterKeyNotify(&t->SimpleInputEx, &data, Notify1, &handle),
            EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(KeyNotifyList.Head, nullptr);
  EXPECT_FALSE(platform().DescribeEvent(t->KeyNotifyTimer)->timer_armed);
}

}  // namespace
