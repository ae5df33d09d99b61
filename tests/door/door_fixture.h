// A door run in memory: a temporary door directory with its QuickBBS
// directory beside it, a fake clock, a remote caller on a fake serial port
// (whose bytes are what the caller received) and a console with no screen.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/birthday_record.h"
#include "door/door_run.h"
#include "doorio/door_io.h"
#include "platform/console.h"
#include "tests/support/birthday_bytes.h"
#include "tests/support/fakes.h"

namespace natal::testing {

class DoorFixture : public ::testing::Test {
 protected:
  DoorFixture();

  // The caller sits at the far end of the fake port; `graphics` decides
  // whether colour sequences are sent.
  void MakeRemoteCaller(std::string_view name, bool graphics);
  // Sets the clock and keeps the watchdog from counting a minute at once.
  void SetClock(int year, int month, int day, int hour, int minute);
  // Writes Natal-K.Dat with these records.
  void WriteDataFile(std::initializer_list<BirthdayRecord> records);
  std::string SystemLog() const { return dir_.ReadFile("qbbs/System.Log"); }
  // What the caller received, as bytes.
  const std::string& Sent() const { return port_->sent; }

  ScopedTempDir dir_;
  FakeClock clock_;
  FakeKeyboard keyboard_{clock_};
  FakeInputWaiter waiter_{clock_};
  std::unique_ptr<Console> console_;
  DoorIo io_;
  DoorRun run_{io_};
  FakeSerialPort* port_ = nullptr;
};

}  // namespace natal::testing
