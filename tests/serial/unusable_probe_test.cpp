// The probe the terminal driver runs on a port before it takes it: which wirings make
// a port unusable, what the probe leaves in the UART, and that it never touches a
// Serial I/O interface of another producer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "tests/serial/serial_port_fixture.h"
#include "tests/fixture/row_name.h"

namespace {

using row_names::PrintTo;

class UnusableProbeTest : public SerialPortTest {
 protected:
  EFI_SERIAL_IO_PROTOCOL* BindPort() {
    BuildMachine({Com1()});
    return Bind(0);
  }
};

struct WiringCase {
  const char* name;
  std::function<void(SerialPortTest&, EFI_SERIAL_IO_PROTOCOL*, host::SerialLine&, host::Uart16550&)> wire;
  bool unusable;
};

class Wirings : public UnusableProbeTest, public ::testing::WithParamInterface<WiringCase> {};

TEST_P(Wirings, DecideWhetherThePortCanCarryATerminal) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  GetParam().wire(*this, io, Line(0), Uart(0));
  const uint8_t mcr = Uart(0).Mcr();

  EXPECT_EQ(SerialPortIsUnusable(io), GetParam().unusable);
  EXPECT_EQ(Record(io)->Unusable, GetParam().unusable);
  EXPECT_EQ(Uart(0).Mcr(), mcr) << "the modem outputs are put back";
  Uart(0).SetTransmitterStuck(false);

  // An unusable port refuses to send; reading is not affected.
  Transfer out = Write(io, "x");
  EXPECT_EQ(out.status, GetParam().unusable ? EFI_DEVICE_ERROR : EFI_SUCCESS);
  EXPECT_EQ(out.size, GetParam().unusable ? 0u : 1u);
}

void Terminal(SerialPortTest&, EFI_SERIAL_IO_PROTOCOL* io, host::SerialLine&, host::Uart16550&) {
  io->SetControl(io, EFI_SERIAL_DATA_TERMINAL_READY | EFI_SERIAL_REQUEST_TO_SEND);
}
void TransmitWiredToReceive(SerialPortTest&, EFI_SERIAL_IO_PROTOCOL*, host::SerialLine& line, host::Uart16550&) {
  line.WireTxToRx(true);
}
void LoopbackPlug(SerialPortTest& t, EFI_SERIAL_IO_PROTOCOL* io, host::SerialLine& line, host::Uart16550& uart) {
  Terminal(t, io, line, uart);
  line.WireModemLinesBack(true);
}
void LoopbackPlugWithOutputsDown(SerialPortTest&, EFI_SERIAL_IO_PROTOCOL* io, host::SerialLine& line,
                                 host::Uart16550&) {
  io->SetControl(io, 0);
  line.WireModemLinesBack(true);
}
void NoCable(SerialPortTest&, EFI_SERIAL_IO_PROTOCOL*, host::SerialLine& line, host::Uart16550&) {
  line.SetModemLines({.cts = false, .dsr = false, .ri = false, .dcd = false});
}
void ModemRinging(SerialPortTest& t, EFI_SERIAL_IO_PROTOCOL* io, host::SerialLine& line, host::Uart16550& uart) {
  Terminal(t, io, line, uart);
  line.SetModemLines({.cts = true, .dsr = true, .ri = true, .dcd = true});
}
// In internal loopback the chip's own outputs feed its modem inputs; with the
// transmitter stalled nothing echoes, and the modem-line test must not count the
// chip's own loop as a plug (the line outside is dead, so once the outputs drop
// the inputs would drop too).
void InternalLoopbackStalled(SerialPortTest& t, EFI_SERIAL_IO_PROTOCOL* io, host::SerialLine& line,
                             host::Uart16550& uart) {
  NoCable(t, io, line, uart);
  io->SetControl(io, EFI_SERIAL_DATA_TERMINAL_READY | EFI_SERIAL_REQUEST_TO_SEND |
                         EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE);
  uart.Write(host::uart::kMcr, uart.Mcr() | host::uart::kMcrOut2);
  uart.SetTransmitterStuck(true);
}

INSTANTIATE_TEST_SUITE_P(Cases, Wirings,
                         ::testing::Values(WiringCase{"TerminalOnANullModemCable", Terminal, false},
                                           WiringCase{"TransmitWiredToReceive", TransmitWiredToReceive, true},
                                           WiringCase{"LoopbackPlugOnTheModemLines", LoopbackPlug, true},
                                           WiringCase{"LoopbackPlugWithOutputsDown", LoopbackPlugWithOutputsDown, false},
                                           WiringCase{"NoCable", NoCable, false},
                                           WiringCase{"ModemWithRingIndicate", ModemRinging, false},
                                           WiringCase{"InternalLoopback", InternalLoopbackStalled, false}), RowName());

// A UART whose registers float once its FIFOs are enabled and cleared: the IIR then
// reads 0xFF, as when nothing drives the bus.
class FloatingAfterFifoClear final : public host::BusDevice {
 public:
  explicit FloatingAfterFifoClear(host::Uart16550& uart) : uart_(uart) {}
  uint8_t Read(uint64_t offset) override {
    if (offset == host::uart::kIirFcr && floating_) return 0xFF;
    return uart_.Read(offset);
  }
  void Write(uint64_t offset, uint8_t value) override {
    if (offset == host::uart::kIirFcr && value == 0x07) floating_ = true;
    uart_.Write(offset, value);
  }

 private:
  host::Uart16550& uart_;
  bool floating_ = false;
};

TEST_F(UnusableProbeTest, APortWhoseIirFloatsIsUnusableAndGetsItsFifoControlBack) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(io->SetAttributes(io, 0, 16, 0, DefaultParity, 0, DefaultStopBits), EFI_SUCCESS);
  const uint8_t iir = Uart(0).Read(host::uart::kIirFcr);
  FloatingAfterFifoClear floating(Uart(0));
  platform().Bus().Unmap(&Uart(0));
  platform().Bus().Map(host::AddressSpace::Io, 0x3F8, host::uart::kRegisterCount, &floating);

  const uint64_t before = NowUs();
  EXPECT_TRUE(SerialPortIsUnusable(io));
  EXPECT_EQ(Uart(0).LastFcr(), iir) << "the IIR read before is written back to FCR";
  EXPECT_EQ(NowUs(), before) << "nothing further is probed";
  EXPECT_TRUE(Sent(0).empty());

  platform().Bus().Unmap(&floating);
  platform().Bus().Map(host::AddressSpace::Io, 0x3F8, host::uart::kRegisterCount, &Uart(0));
}

// A UART whose line status always shows data ready, as a broken chip may.
class DataReadyStuck final : public host::BusDevice {
 public:
  explicit DataReadyStuck(host::Uart16550& uart) : uart_(uart) {}
  uint8_t Read(uint64_t offset) override {
    const uint8_t value = uart_.Read(offset);
    return offset == host::uart::kLsr ? static_cast<uint8_t>(value | host::uart::kLsrDataReady) : value;
  }
  void Write(uint64_t offset, uint8_t value) override { uart_.Write(offset, value); }

 private:
  host::Uart16550& uart_;
};

TEST_F(UnusableProbeTest, AStuckDataReadyBitDoesNotHoldTheProbe) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  DataReadyStuck stuck(Uart(0));
  platform().Bus().Unmap(&Uart(0));
  platform().Bus().Map(host::AddressSpace::Io, 0x3F8, host::uart::kRegisterCount, &stuck);

  EXPECT_FALSE(SerialPortIsUnusable(io)) << "nothing echoed and the modem lines are a terminal's";

  platform().Bus().Unmap(&stuck);
  platform().Bus().Map(host::AddressSpace::Io, 0x3F8, host::uart::kRegisterCount, &Uart(0));
}

TEST_F(UnusableProbeTest, AUsablePortKeepsItsFifosEnabledAndClearedAfterTheProbe) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  Line(0).Send("stale");
  const uint64_t before = NowUs();
  EXPECT_FALSE(SerialPortIsUnusable(io));
  EXPECT_EQ(NowUs() - before, 52000u) << "the settle and echo waits; this build has no DTR step";
  EXPECT_EQ(Uart(0).LastFcr(), 0x07);
  EXPECT_EQ(Uart(0).ReceiverCount(), 0u) << "what waited in the receiver is drained";
  // The probe bytes went out to the far end.
  EXPECT_EQ(Sent(0), std::string("\x80\x08\x20\x08", 4));
}

// Another producer's Serial I/O: the protocol alone, with nothing behind it.
EFI_STATUS EFIAPI ForeignReset(EFI_SERIAL_IO_PROTOCOL*) { return EFI_SUCCESS; }

TEST_F(UnusableProbeTest, AnotherProducersInterfaceIsNeverReadBehindOrTouched) {
  EFI_SERIAL_IO_PROTOCOL* io = BindPort();
  ASSERT_NE(io, nullptr);
  const size_t writes = Uart(0).Writes().size();

  // Exactly the size of the protocol: a read behind it is outside the allocation.
  auto bare = std::make_unique<EFI_SERIAL_IO_PROTOCOL>();
  bare->Reset = ForeignReset;
  EXPECT_FALSE(SerialPortIsUnusable(bare.get()));

  // One that happens to carry the signature behind it, with this driver's record
  // layout copied, is still not this driver's.
  SERIAL_PORT_DEVICE lookalike;
  std::memcpy(&lookalike, Record(io), sizeof(lookalike));
  lookalike.SerialIo.Reset = ForeignReset;
  EXPECT_FALSE(SerialPortIsUnusable(&lookalike.SerialIo));
  EXPECT_FALSE(lookalike.Unusable);

  EXPECT_EQ(Uart(0).Writes().size(), writes) << "no UART was touched";
}

}  // namespace
