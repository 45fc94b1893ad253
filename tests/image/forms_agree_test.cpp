// The host build and the shipped PE32+ image are one driver: the same scenario,
// booted once in each form on a fresh platform, gives the far end the same bytes at
// the same virtual times and the firmware the same key records and statuses.
#include <vector>

#include "include/uefi/serial_io.h"
#include "include/uefi/simple_text_in_ex.h"
#include "tests/fixture/stack_fixture.h"

namespace {

struct Sent {
  uint8_t value;
  uint64_t time_ns;
  bool operator==(const Sent&) const = default;
};

struct Outcome {
  std::vector<Sent> far_end;           // what the far end received, with its times
  std::vector<EFI_STATUS> statuses;    // of every protocol call made
  std::vector<uint64_t> values;        // what those calls handed back
  bool operator==(const Outcome&) const = default;
};

std::vector<EFI_KEY_DATA> g_notified;

EFI_STATUS EFIAPI RecordNotifiedKey(EFI_KEY_DATA* key) {
  g_notified.push_back(*key);
  return EFI_SUCCESS;
}

uint64_t KeyValue(const EFI_KEY_DATA& k) {
  return (uint64_t{k.Key.ScanCode} << 48) | (uint64_t{k.Key.UnicodeChar} << 32) | (uint64_t{k.KeyState.KeyToggleState} << 24) |
         k.KeyState.KeyShiftState;
}

class FormsAgree : public StackTest {
 protected:
  ImageForm Form() const override { return form_; }

  // Runs the scenario on a fresh platform with the image in the given form.
  Outcome Boot(ImageForm form, void (FormsAgree::*scenario)(Outcome&)) {
    form_ = form;
    platform().Variables() = host::VariableStore();  // nothing kept from an earlier boot
    RebootStack();
    EXPECT_EQ(EntryStatus(), EFI_SUCCESS) << platform().LoadRefusal();
    Outcome out;
    (this->*scenario)(out);
    for (const host::LineByte& b : Line(0).Received()) out.far_end.push_back({b.value, b.time_ns});
    return out;
  }

  void ExpectSameInBothForms(void (FormsAgree::*scenario)(Outcome&)) {
    if (!PeFormAvailable()) GTEST_SKIP() << "the PE form does not run under the sanitizers";
    const Outcome host_build = Boot(ImageForm::HostBuild, scenario);
    const Outcome pe_image = Boot(ImageForm::PeImage, scenario);
    ASSERT_FALSE(host_build.far_end.empty());
    EXPECT_EQ(host_build.far_end.size(), pe_image.far_end.size());
    EXPECT_TRUE(host_build.far_end == pe_image.far_end) << "the far end saw different bytes or times";
    EXPECT_EQ(host_build.statuses, pe_image.statuses);
    EXPECT_EQ(host_build.values, pe_image.values);
  }

  // The scenarios (public, so that a test can name them).
 public:
  // The serial driver alone: line settings, control bits, a write and a read.
  void SerialScenario(Outcome& out) {
    BuildMachine({Com1()});
    EFI_HANDLE child = ConnectSerialOnly(0);
    auto* io = static_cast<EFI_SERIAL_IO_PROTOCOL*>(platform().InterfaceOn(child, gEfiSerialIoProtocolGuid));
    ASSERT_NE(io, nullptr);
    out.statuses.push_back(io->SetAttributes(io, 9600, 0, 0, EvenParity, 7, TwoStopBits));
    out.statuses.push_back(io->SetControl(io, EFI_SERIAL_DATA_TERMINAL_READY | EFI_SERIAL_REQUEST_TO_SEND));
    char text[] = "serial line\r\n";
    UINTN size = sizeof(text) - 1;
    out.statuses.push_back(io->Write(io, &size, text));
    out.values.push_back(size);
    Line(0).Send("pong");
    platform().AdvanceTime(20'000'000);
    char in[16] = {};
    size = sizeof(in);
    out.statuses.push_back(io->Read(io, &size, in));
    out.values.push_back(size);
    for (UINTN i = 0; i < size; ++i) out.values.push_back(static_cast<uint8_t>(in[i]));
    UINT32 control = 0;
    out.statuses.push_back(io->GetControl(io, &control));
    out.values.push_back(control);
    out.values.push_back(io->Mode->BaudRate);
    out.values.push_back(io->Mode->DataBits);
    out.statuses.push_back(io->Reset(io));
  }

  // Both drivers: text out with colours and cursor moves, keys typed at the far end
  // read through the extended input protocol with a key notification, a repaint.
  void TerminalScenario(Outcome& out) {
    BuildMachine({Com1()});
    setup.ports[0].terminal_type = host::setup_terminal::kVtUtf8;
    StoreSetup();
    ConnectAll();
    std::optional<TerminalChild> t = Terminal(0);
    ASSERT_TRUE(t.has_value());
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* o = t->output;
    out.statuses.push_back(o->OutputString(o, const_cast<CHAR16*>(u"Hello, \u2500\u2502 world\r\n")));
    out.statuses.push_back(o->SetAttribute(o, EFI_TEXT_ATTR(EFI_YELLOW, EFI_BACKGROUND_BLUE)));
    out.statuses.push_back(o->SetCursorPosition(o, 5, 3));
    out.statuses.push_back(o->OutputString(o, const_cast<CHAR16*>(u"X")));
    out.values.push_back(static_cast<uint64_t>(o->Mode->CursorColumn));
    out.values.push_back(static_cast<uint64_t>(o->Mode->CursorRow));

    g_notified.clear();
    EFI_KEY_DATA x{};
    x.Key.UnicodeChar = u'x';
    VOID* registration = nullptr;
    out.statuses.push_back(t->input_ex->RegisterKeyNotify(t->input_ex, &x, RecordNotifiedKey, &registration));
    Line(0).Send("\x1b[Aab\x1bOPx\xc3\xa9");
    for (int idle = 0; idle < 5;) {
      EFI_KEY_DATA key{};
      const EFI_STATUS status = t->input_ex->ReadKeyStrokeEx(t->input_ex, &key);
      if (status == EFI_NOT_READY) {
        ++idle;
        platform().AdvanceTime(20'000'000);
        continue;
      }
      out.statuses.push_back(status);
      out.values.push_back(KeyValue(key));
    }
    out.values.push_back(g_notified.size());
    for (const EFI_KEY_DATA& k : g_notified) out.values.push_back(KeyValue(k));
    out.statuses.push_back(t->input_ex->UnregisterKeyNotify(t->input_ex, registration));
    platform().AdvanceTime(50'000'000);
  }

 private:
  ImageForm form_ = ImageForm::HostBuild;
};

TEST_F(FormsAgree, SerialDriverGivesTheFarEndTheSameBytes) { ExpectSameInBothForms(&FormsAgree::SerialScenario); }

TEST_F(FormsAgree, TerminalDriverGivesTheSameBytesAndKeyRecords) {
  ExpectSameInBothForms(&FormsAgree::TerminalScenario);
}

}  // namespace
