// The caller's serial line: what the door needs of the BIOS serial service
// and the modem status register, on Linux descriptors.
//
// Port number n (0 to 3) is COM(n+1); the connection comes from NATAL_COMn:
//   unset     the serial device /dev/ttyS0 .. /dev/ttyS3
//   a path    a serial or pseudo-terminal device, opened read-write, not as
//             controlling terminal; speed and framing as the host left them;
//             raw line discipline for the run, restored at the end
//   fd:N      a descriptor the host left open: a socket, a pty or a serial
//             device
//   stdio     read from descriptor 0, write to descriptor 1; then there is no
//             local screen and no local keyboard
//   telnet:N  descriptor N, a telnet connection the host has negotiated:
//             telnet commands taken out of what is read, 0xFF doubled in
//             what is sent (telnet_filter.h)
// Carrier: DCD on a serial line with modem control; on a socket, pty or pipe,
// the peer has not hung up. SIGHUP or SIGTERM means no carrier from then on.
// SIGPIPE is ignored; EPIPE and ECONNRESET mean no carrier at the next check.
// A descriptor the door did not open (fd:N, telnet:N, stdio) keeps the
// file status flags the host gave it, even when the door is killed: a
// socket is read and written with MSG_DONTWAIT, anything else after a
// poll() that says the call cannot wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace natal {

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Waits up to `timeout_ms` for the transmitter to take a byte; true when
  // it can now.
  virtual bool WaitTransmitterEmpty(int timeout_ms) = 0;
  // Writes what the line takes now of `bytes`, in as few writes as it
  // takes them, and never waits: how many went (0 when the transmitter is
  // full). A write that fails latches "no carrier" for the next check and
  // ends the call with what went before it.
  virtual std::size_t TrySend(std::string_view bytes) = 0;
  // True where a dropped line shows between two bytes of a text (DCD on a
  // serial line with modem control): there each byte goes after its own
  // check. Elsewhere (a socket, pty or pipe) only a write meets a hang-up,
  // and many texts may go in one write.
  virtual bool ShowsDropWithinText() const { return true; }
  // A received byte is waiting (never blocks).
  virtual bool DataReady() = 0;
  // The next received byte; call only when DataReady().
  virtual std::uint8_t Receive() = 0;
  // Asks the line: the latch below, DCD on a modem line, else whether the
  // peer has hung up (a poll).
  virtual bool CarrierPresent() = 0;
  // The carrier as the port last saw it, without asking a socket, pty or
  // pipe: false once a hang-up signal, an end of file, a read or write
  // error or a hang-up seen by a poll was met; on a modem line, DCD. A
  // hang-up nothing has met yet is found by the next write, which fails.
  // A port that cannot tell asks the line.
  virtual bool CarrierAsLastSeen() { return CarrierPresent(); }
  // Descriptor to poll for received bytes.
  virtual int poll_fd() const = 0;
};

// What NATAL_COM<port_number + 1> names, as text for messages; when it is
// unset, `fallback` (the connection a DOOR32.SYS names) or else the serial
// device.
std::string SerialPortSetting(int port_number, std::string_view fallback = {});
// True when NATAL_COM<port_number + 1> is set (and not empty).
bool SerialPortIsSet(int port_number);
// True when any of NATAL_COM1..4 is "stdio": the local console is then off.
bool AnySerialPortOnStandardIo();

// Opens the port that SerialPortSetting names; a device that cannot be
// opened is a RunTimeError.
std::unique_ptr<SerialPort> OpenSerialPort(int port_number, std::string_view fallback = {});

}  // namespace natal
