// Ports of the serial driver on a described machine, bound by the serial driver alone
// (the connect is not recursive, so no terminal takes the port):
//
//   BuildMachine({host::SuperIoPort{.uid = 0, .io = 0x3F8}});
//   EFI_SERIAL_IO_PROTOCOL* io = Bind(0);
//   Write(io, "hi");
//   EXPECT_EQ(Line(0).ReceivedText(), "hi");
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "include/uefi/device_path.h"
#include "include/uefi/serial_io.h"
#include "serial/serial_binding.h"
#include "serial/serial_port_device.h"
#include "serial/unusable_probe.h"
#include "tests/fixture/device_path_bytes.h"
#include "tests/fixture/machine_fixture.h"

class SerialPortTest : public MachineTest {
 protected:
  void TearDown() override {
    for (EFI_HANDLE agent : agents_) bs()->UninstallProtocolInterface(agent, &kAgentGuid, &agent_tag_);
    MachineTest::TearDown();
  }

  // The serial driver's binding members called on one port's controller.
  EFI_STATUS Supported(size_t port, EFI_DEVICE_PATH_PROTOCOL* remaining = nullptr) {
    return SerialBinding()->Supported(SerialBinding(), Port(port).Handle(), remaining);
  }
  EFI_STATUS Start(size_t port) { return SerialBinding()->Start(SerialBinding(), Port(port).Handle(), nullptr); }

  // ConnectController of the serial driver (and nothing above it) on one port.
  EFI_STATUS Connect(size_t port, EFI_DEVICE_PATH_PROTOCOL* remaining = nullptr) {
    return bs()->ConnectController(Port(port).Handle(), nullptr, remaining, FALSE);
  }
  EFI_STATUS Disconnect(size_t port) { return bs()->DisconnectController(Port(port).Handle(), nullptr, nullptr); }

  // Connects the port and returns its Serial I/O interface (null when none was made).
  EFI_SERIAL_IO_PROTOCOL* Bind(size_t port) {
    EXPECT_EQ(Connect(port), EFI_SUCCESS);
    return SerialIoOf(port);
  }

  static SERIAL_PORT_DEVICE* Record(EFI_SERIAL_IO_PROTOCOL* io) {
    return RecordFrom<&SERIAL_PORT_DEVICE::SerialIo>(io);
  }
  // The name the serial driver's component name gives the port's child ("en-US").
  std::u16string NameOfPort(size_t port) {
    const CHAR16* name = nullptr;
    EXPECT_EQ(SerialNames()->GetControllerName(SerialNames(), Port(port).Handle(), SerialChild(port), "en-US", &name),
              EFI_SUCCESS);
    return name ? std::u16string(name) : std::u16string();
  }
  // The opens of a controller protocol held by the serial driver.
  size_t DriverOpens(size_t port, const EFI_GUID& protocol) {
    size_t count = 0;
    for (const auto& open : platform().OpensOf(Port(port).Handle(), protocol)) {
      if (open.AgentHandle == SerialDriverHandle()) ++count;
    }
    return count;
  }
  // The bytes of the device path installed on the port's child.
  std::vector<uint8_t> ChildPath(size_t port) {
    auto* path =
        static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(platform().InterfaceOn(SerialChild(port), gEfiDevicePathProtocolGuid));
    return path != nullptr ? path_bytes::WithEnd(path_bytes::NodesOf(path)) : std::vector<uint8_t>{};
  }

  // The protocol's Write and Read with a status and the count they reported.
  struct Transfer {
    EFI_STATUS status;
    size_t size;
    std::string bytes;
  };
  static Transfer Write(EFI_SERIAL_IO_PROTOCOL* io, const std::string& bytes) {
    std::string buffer = bytes;
    UINTN size = buffer.size();
    EFI_STATUS status = io->Write(io, &size, buffer.data());
    return {status, size, bytes.substr(0, size)};
  }
  static Transfer Read(EFI_SERIAL_IO_PROTOCOL* io, size_t wanted) {
    std::string buffer(wanted, '\0');
    UINTN size = wanted;
    EFI_STATUS status = io->Read(io, &size, buffer.data());
    return {status, size, buffer.substr(0, size)};
  }

  // A handle of the test's own, to open protocols with as an agent that is no driver.
  EFI_HANDLE NewAgent() {
    EFI_HANDLE agent = nullptr;
    EXPECT_EQ(bs()->InstallProtocolInterface(&agent, &kAgentGuid, EFI_NATIVE_INTERFACE, &agent_tag_), EFI_SUCCESS);
    agents_.push_back(agent);
    return agent;
  }

  // What the far end has received, once the UART has sent everything it holds.
  std::string Sent(size_t port) {
    LetUartSend(port, kMostCharTimesToSend);
    return Line(port).ReceivedText();
  }

  // Polls Read once per character time, as a terminal would, until `count` bytes came
  // or the line stayed quiet for a while.
  std::string Receive(EFI_SERIAL_IO_PROTOCOL* io, size_t port, size_t count) {
    std::string got;
    for (int idle = 0; got.size() < count && idle < 32;) {
      Transfer in = Read(io, count - got.size());
      got += in.bytes;
      idle = in.bytes.empty() ? idle + 1 : 0;
      platform().AdvanceTime(Uart(port).CharTimeNs());
    }
    return got;
  }

  uint64_t NowUs() const { return platform_->NowNs() / 1000; }

 private:
  static constexpr size_t kMostCharTimesToSend = 64;
  static constexpr EFI_GUID kAgentGuid = {0x1D4C8A52, 0x6B1E, 0x4F0A, {0x9A, 0x55, 0x3C, 0x21, 0x70, 0x8E, 0x11, 0x42}};
  int agent_tag_ = 0;
  std::vector<EFI_HANDLE> agents_;
};

// Port 1 of a PCI serial card (bus 2, device 0x1C, function 3) at I/O 0x5000.
inline host::PciCardPort PciCardComPort() {
  return host::PciCardPort{.bus = 2, .device = 0x1C, .function = 3, .port = 1, .io = 0x5000};
}

// One Super I/O COM port at 0x3F8, bound by the serial driver before the test runs.
class BoundPortTest : public SerialPortTest {
 protected:
  void SetUp() override {
    SerialPortTest::SetUp();
    BuildMachine({Com1()});
    io_ = Bind(0);
    ASSERT_NE(io_, nullptr);
  }

  EFI_SERIAL_IO_PROTOCOL* io_ = nullptr;
};
