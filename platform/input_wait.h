// Waiting for a key from the caller's line or the local keyboard without
// spinning: one poll() on both descriptors with a timeout.
#pragma once

namespace natal {

class Keyboard;
class SerialPort;

class InputWaiter {
 public:
  virtual ~InputWaiter() = default;
  // Returns when a byte may be waiting on either side, a signal came, or
  // `timeout_ms` passed. Either pointer may be null.
  virtual void WaitForInput(SerialPort* port, Keyboard* keyboard, int timeout_ms) = 0;
};

InputWaiter& SystemInputWaiter();

}  // namespace natal
