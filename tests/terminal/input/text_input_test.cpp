// The three input interfaces as firmware uses them: readers, waits on the WaitForKey
// events, Reset and SetState, and the polling that keeps decoding while nobody reads.
#include <cstring>
#include <functional>
#include <string>

#include "core/memory.h"
#include "platform/firmware/platform.h"
#include "terminal/input/key_queue.h"
#include "terminal/input/receive_rings.h"
#include "terminal/input/text_input.h"
#include "tests/fixture/terminal_input_fixture.h"

namespace {

EFI_STATUS EFIAPI IgnoreKey(EFI_KEY_DATA*) { return EFI_SUCCESS; }

class TextInputTest : public TerminalInputTest {
 protected:
  // Decodes the keys typed on the port into the queue without reading them.
  void Queue(TERMINAL_DEVICE* terminal, std::string_view bytes) {
    Line(0).Send(bytes);
    for (size_t i = 0; i < bytes.size(); i++) PollKey(terminal);
  }
  EFI_STATUS ReadOne(TERMINAL_DEVICE* terminal, EFI_INPUT_KEY* key) {
    return terminal->SimpleInput.ReadKeyStroke(&terminal->SimpleInput, key);
  }
};

TEST_F(TextInputTest, NullArgumentsAreRefused) {
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  EFI_KEY_DATA key_data{};
  EFI_HANDLE handle = nullptr;
  EXPECT_EQ(t->SimpleInput.ReadKeyStroke(&t->SimpleInput, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(t->SimpleInputEx.ReadKeyStrokeEx(&t->SimpleInputEx, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(t->KeyPositionInput.ReadKeyStrokeEx(&t->KeyPositionInput, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(t->SimpleInputEx.SetState(&t->SimpleInputEx, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(t->KeyPositionInput.SetState(&t->KeyPositionInput, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(t->SimpleInputEx.RegisterKeyNotify(&t->SimpleInputEx, nullptr, IgnoreKey, &handle),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(t->SimpleInputEx.RegisterKeyNotify(&t->SimpleInputEx, &key_data, nullptr, &handle),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(t->KeyPositionInput.RegisterKeyNotify(&t->KeyPositionInput, &key_data, IgnoreKey, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(t->SimpleInputEx.UnregisterKeyNotify(&t->SimpleInputEx, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(KeyNotifyList.Head, nullptr);
}

// Each reader copies as much of the queued record as its key type holds and
// leaves the rest of the caller's buffer alone.
TEST_F(TextInputTest, ReadersHandOutAPrefixOfTheRecord) {
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  Queue(t, "\x01\x01\x01");
  struct Reader {
    const char* name;
    size_t size;
    std::function<EFI_STATUS(UINT8*)> read;
  } readers[] = {
      {"simple", 4, [&](UINT8* b) { return t->SimpleInput.ReadKeyStroke(&t->SimpleInput, reinterpret_cast<EFI_INPUT_KEY*>(b)); }},
      {"ex", 12, [&](UINT8* b) { return t->SimpleInputEx.ReadKeyStrokeEx(&t->SimpleInputEx, reinterpret_cast<EFI_KEY_DATA*>(b)); }},
      {"key_position", 20,
       [&](UINT8* b) { return t->KeyPositionInput.ReadKeyStrokeEx(&t->KeyPositionInput, reinterpret_cast<KEY_POSITION_DATA*>(b)); }},
  };
  const UINT8 full[20] = {0, 0, 'a', 0, 0x08, 0, 0, 0x80, 0x80, 0, 0, 0, 32, 0, 0, 0, 1, 0x1E, 1, 0};
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    UINT8 buffer[24];
    std::memset(buffer, 0xEE, sizeof(buffer));
    ASSERT_EQ(reader.read(buffer), EFI_SUCCESS);
    // The toggle state's padding is not part of the key: compare around it.
    for (size_t i = 0; i < reader.size; i++) {
      if (i >= 9 && i < 12) continue;
      EXPECT_EQ(buffer[i], full[i]) << "byte " << i;
    }
    for (size_t i = reader.size; i < sizeof(buffer); i++) EXPECT_EQ(buffer[i], 0xEE) << "byte " << i;
  }
}

// The quick reset of each interface empties the queue; the extended one leaves the
// queued keys to be read. Neither touches the rings, a pending sequence or the
// toggle state.
TEST_F(TextInputTest, EveryResetEmptiesTheQueueAndKeepsTheRest) {
  struct Resetter {
    const char* name;
    std::function<EFI_STATUS(TERMINAL_DEVICE*, BOOLEAN)> reset;
  } resetters[] = {
      {"simple", [](TERMINAL_DEVICE* t, BOOLEAN e) { return t->SimpleInput.Reset(&t->SimpleInput, e); }},
      {"ex", [](TERMINAL_DEVICE* t, BOOLEAN e) { return t->SimpleInputEx.Reset(&t->SimpleInputEx, e); }},
      {"key_position",
       [](TERMINAL_DEVICE* t, BOOLEAN e) { return t->KeyPositionInput.Reset(&t->KeyPositionInput, e); }},
  };
  for (const Resetter& resetter : resetters) {
    for (BOOLEAN extended : {FALSE, TRUE}) {
      SCOPED_TRACE(testing::Message() << resetter.name << (extended ? " extended" : " quick"));
      TERMINAL_DEVICE* t = AddTerminalOnPort(0);
      Queue(t, "abc");
      ASSERT_FALSE(KeyQueueIsEmpty(t));
      EXPECT_EQ(resetter.reset(t, extended), EFI_SUCCESS);
      EXPECT_EQ(ReadReadyKeys(t), Chars(""));

      EFI_KEY_TOGGLE_STATE state = 0x81;
      ASSERT_EQ(t->SimpleInputEx.SetState(&t->SimpleInputEx, &state), EFI_SUCCESS);
      Line(0).Send("\x1b[");
      EFI_INPUT_KEY key;
      EXPECT_EQ(ReadOne(t, &key), EFI_NOT_READY);
      Line(0).Send("A");
      FillCharRing(t);  // the A waits in CharRing behind the pending ESC [
      EXPECT_EQ(resetter.reset(t, extended), EFI_SUCCESS);
      ASSERT_EQ(ReadOne(t, &key), EFI_SUCCESS);
      EXPECT_EQ(key.ScanCode, SCAN_UP);
      EXPECT_EQ(t->ToggleState, 0x81);
    }
  }
}

TEST_F(TextInputTest, SetStateTakesOnlyValidToggleStates) {
  const struct {
    EFI_KEY_TOGGLE_STATE state;
    EFI_STATUS status;
  } cases[] = {{0x80, EFI_SUCCESS},     {0x81, EFI_SUCCESS},     {0x87, EFI_SUCCESS},
               {0x01, EFI_UNSUPPORTED}, {0x00, EFI_UNSUPPORTED}, {0xC0, EFI_UNSUPPORTED},
               {0x88, EFI_UNSUPPORTED}, {0xA0, EFI_UNSUPPORTED}, {0xF7, EFI_UNSUPPORTED}};
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  for (bool key_position : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "state " << std::hex << int(c.state) << (key_position ? " key position" : " ex"));
      t->ToggleState = 0x82;
      EFI_KEY_TOGGLE_STATE state = c.state;
      const EFI_STATUS status = key_position ? t->KeyPositionInput.SetState(&t->KeyPositionInput, &state)
                                             : t->SimpleInputEx.SetState(&t->SimpleInputEx, &state);
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(t->ToggleState, c.status == EFI_SUCCESS ? c.state : 0x82);
    }
  }
}

// A boot manager waiting for a key while only ESC has arrived: the wait ends once
// the pump has queued SCAN_ESC, one second after the ESC was first polled.
TEST_F(TextInputTest, WaitOnWaitForKeyEndsWhenALoneEscTimesOut) {
  struct Waited {
    const char* name;
    EFI_EVENT (*event)(TERMINAL_DEVICE*);
  } events[] = {
      {"simple", [](TERMINAL_DEVICE* t) { return t->SimpleInput.WaitForKey; }},
      {"ex", [](TERMINAL_DEVICE* t) { return t->SimpleInputEx.WaitForKeyEx; }},
      {"key_position", [](TERMINAL_DEVICE* t) { return t->KeyPositionInput.WaitForKeyEx; }},
  };
  for (const Waited& waited : events) {
    SCOPED_TRACE(waited.name);
    TERMINAL_DEVICE* t = AddTerminalOnPort(0);
    Line(0).Send("\x1b");
    EFI_EVENT event = waited.event(t);
    UINTN index = 99;
    const uint64_t start = Now();
    ASSERT_EQ(bs()->WaitForEvent(1, &event, &index), EFI_SUCCESS);
    EXPECT_EQ(index, 0u);
    EXPECT_GE(Now() - start, 1000 * kMs);
    EXPECT_LE(Now() - start, 1050 * kMs);
    EXPECT_EQ(ReadReadyKeys(t), std::vector<TypedKey>{kEscKey});
  }
}

TEST_F(TextInputTest, WaitOnWaitForKeyEndsWhenAByteArrives) {
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  const uint64_t start = Now();
  Line(0).SendAt(start + 30 * kMs, "x");
  UINTN index;
  ASSERT_EQ(bs()->WaitForEvent(1, &t->SimpleInput.WaitForKey, &index), EFI_SUCCESS);
  EXPECT_LT(Now() - start, 31 * kMs);
  EXPECT_EQ(bs()->CheckEvent(t->SimpleInput.WaitForKey), EFI_SUCCESS);  // the key is still queued
  EXPECT_EQ(ReadReadyKeys(t), Chars("x"));
  EXPECT_EQ(bs()->CheckEvent(t->SimpleInput.WaitForKey), EFI_NOT_READY);
}

// Nobody reads after the poll that found the ESC: the pump alone queues SCAN_ESC
// within 1.05 s, and stops.
TEST_F(TextInputTest, EscapePumpQueuesATimedOutEscWithoutAReader) {
  TERMINAL_DEVICE* t = AddTerminalOnPort(0);
  Line(0).Send("\x1b");
  EFI_INPUT_KEY key;
  ASSERT_EQ(ReadOne(t, &key), EFI_NOT_READY);
  EXPECT_TRUE(platform().DescribeEvent(t->EscapePumpTimer)->timer_armed);
  Advance(999 * kMs);
  EXPECT_TRUE(KeyQueueIsEmpty(t));
  Advance(51 * kMs);
  EXPECT_FALSE(KeyQueueIsEmpty(t));
  EXPECT_FALSE(platform().DescribeEvent(t->EscapePumpTimer)->timer_armed);
  ASSERT_EQ(ReadOne(t, &key), EFI_SUCCESS);
  EXPECT_EQ(key.ScanCode, SCAN_ESC);
}

// A port whose Read lets virtual time pass, as a slow bus would: the terminal's
// 50 ms key-notification poll falls due in the middle of the read.
struct SlowReadPort {
  EFI_SERIAL_IO_PROTOCOL protocol;  // first, so that This is the port
  EFI_SERIAL_IO_PROTOCOL* line;

  explicit SlowReadPort(EFI_SERIAL_IO_PROTOCOL* real) : protocol(*real), line(real) {
    protocol.GetControl = GetControl;
    protocol.Read = Read;
  }
  static EFI_STATUS EFIAPI GetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32* Control) {
    EFI_SERIAL_IO_PROTOCOL* real = reinterpret_cast<SlowReadPort*>(This)->line;
    return real->GetControl(real, Control);
  }
  static EFI_STATUS EFIAPI Read(EFI_SERIAL_IO_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) {
    EFI_SERIAL_IO_PROTOCOL* real = reinterpret_cast<SlowReadPort*>(This)->line;
    const EFI_STATUS status = real->Read(real, BufferSize, Buffer);
    host::Platform::Current().Stall(60000);
    return status;
  }
};

int g_b_notifications = 0;
EFI_STATUS EFIAPI CountB(EFI_KEY_DATA*) {
  g_b_notifications++;
  return EFI_SUCCESS;
}

TEST_F(TextInputTest, NotificationDueDuringAReadWaitsUntilTheReadIsDone) {
  SlowReadPort port(PortIo(0));
  TERMINAL_DEVICE* t = AddTerminal(&port.protocol);
  g_b_notifications = 0;
  EFI_KEY_DATA b = {{0, u'b'}, {0, 0}};
  EFI_HANDLE handle;
  ASSERT_EQ(t->SimpleInputEx.RegisterKeyNotify(&t->SimpleInputEx, &b, CountB, &handle), EFI_SUCCESS);

  Line(0).Send("abc");
  EFI_INPUT_KEY key;
  ASSERT_EQ(ReadOne(t, &key), EFI_SUCCESS);
  EXPECT_EQ(key.UnicodeChar, u'a');
  // The poll that fell due while the read held the terminal ran as it finished.
  EXPECT_EQ(g_b_notifications, 1);
  EXPECT_EQ(ReadReadyKeys(t), Chars("bc"));
  EXPECT_EQ(g_b_notifications, 1);
  EXPECT_EQ(platform().CurrentTpl(), TPL_APPLICATION);
}

// The six events as the terminal's start creates them, closed again in order.
TEST_F(TextInputTest, InputEventsAreCreatedAndClosedAsAGroup) {
  auto* t = static_cast<TERMINAL_DEVICE*>(AllocateZeroBuffer(sizeof(TERMINAL_DEVICE)));
  ASSERT_NE(t, nullptr);
  const size_t live_before = platform().LiveEventsSinceEntry();
  ASSERT_EQ(CreateTerminalInputEvents(t), EFI_SUCCESS);
  EXPECT_EQ(platform().LiveEventsSinceEntry(), live_before + 6);
  const struct {
    EFI_EVENT event;
    UINT32 type;
  } expected[] = {
      {t->SimpleInput.WaitForKey, EVT_NOTIFY_WAIT},
      {t->SimpleInputEx.WaitForKeyEx, EVT_NOTIFY_WAIT},
      {t->KeyPositionInput.WaitForKeyEx, EVT_NOTIFY_WAIT},
      {t->EscapeTimer, EVT_TIMER},
      {t->EscapePumpTimer, EVT_TIMER | EVT_NOTIFY_SIGNAL},
      {t->KeyNotifyTimer, EVT_TIMER | EVT_NOTIFY_SIGNAL},
  };
  for (const auto& e : expected) {
    const std::optional<host::EventInfo> info = platform().DescribeEvent(e.event);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->type, e.type);
    EXPECT_EQ(info->notify_tpl, TPL_NOTIFY);
    EXPECT_FALSE(info->timer_armed);
  }
  ASSERT_EQ(CloseTerminalInputEvents(t), EFI_SUCCESS);
  EXPECT_EQ(platform().LiveEventsSinceEntry(), live_before);
  EXPECT_EQ(t->SimpleInput.WaitForKey, nullptr);
  EXPECT_EQ(t->KeyNotifyTimer, nullptr);
  bs()->FreePool(t);
}

}  // namespace
