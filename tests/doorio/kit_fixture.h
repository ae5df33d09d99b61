// A door I/O kit on fakes: a settable clock, a scripted keyboard and serial
// port, a waiter that moves the clock, and an in-memory console.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "doorio/door_io.h"
#include "platform/console.h"
#include "platform/program_exit.h"
#include "tests/support/console_reading.h"
#include "tests/support/exit_code_of.h"
#include "tests/support/fakes.h"

namespace natal::testing {

class KitTest : public ::testing::Test {
 protected:
  // 14:05:30, so the next minute boundary is half a minute away.
  FakeClock clock{1993, 12, 21, 14, 5, 30};
  FakeKeyboard keyboard{clock};
  FakeInputWaiter waiter{clock};
  std::unique_ptr<Console> console = Console::Open(ConsoleKind::kNone, false);
  int opened_port = -1;
  std::string opened_connection;   // the drop file's connection, when it names one
  FakeSerialPort* port = nullptr;  // owned by io once opened
  DoorIo io{DoorServices{*console, keyboard, clock, waiter,
                         [this](int number, std::string_view connection) {
                           opened_port = number;
                           opened_connection = connection;
                           auto fake = std::make_unique<FakeSerialPort>(clock);
                           port = fake.get();
                           return std::unique_ptr<SerialPort>(std::move(fake));
                         }}};

  // A remote caller on COM1 whose minute has already been counted, so a
  // test starts with nothing pending on the watchdog.
  void MakeRemote(bool graphics = false, std::int16_t minutes_left = 60) {
    io.caller.local = false;
    io.caller.graphics = graphics;
    io.caller.minutes_left = minutes_left;
    io.line.Attach(io.services.open_port(0, {}));
    io.link.last_minute_stamp = CurrentStamp();
  }

  std::uint16_t CurrentStamp() {
    const LocalDateTime now = clock.Now();
    return static_cast<std::uint16_t>(now.hour * 60 + now.minute);
  }

  // What the local screen shows on row `y`, trailing blanks dropped.
  std::string LocalRow(int y) const {
    std::string row = RowText(console->model(), y);
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
  }
};

}  // namespace natal::testing
