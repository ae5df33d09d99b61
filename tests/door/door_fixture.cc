/*
 * Builds the state the door tests start from: a configuration, an empty log and a fixed clock,
 * with a remote caller and data records added on request.
 */
#include "tests/door/door_fixture.h"

#include <array>
#include <cstdint>

namespace natal::testing {

DoorFixture::DoorFixture()
    : console_(Console::Open(ConsoleKind::kNone, false)),
      io_(DoorServices{*console_, keyboard_, clock_, waiter_, nullptr}) {
  dir_.WriteFile("Natal-K.Cfg", "qbbs\\\r\nA1\r\nTest BBS\r\n\r\n");
  dir_.WriteFile("qbbs/System.Log", "");
  SetClock(1993, 12, 21, 14, 5);
}

void DoorFixture::MakeRemoteCaller(std::string_view name, bool graphics) {
  auto port = std::make_unique<FakeSerialPort>(clock_);
  // Taken before the move, which leaves port empty; the line owns the port from then on.
  port_ = port.get();
  io_.line.Attach(std::move(port));
  io_.caller.local = false;
  io_.caller.graphics = graphics;
  io_.caller.caller_name = std::string(name);
  io_.caller.minutes_left = 1000;
}

void DoorFixture::SetClock(int year, int month, int day, int hour, int minute) {
  clock_.Set(year, month, day, hour, minute);
  // Minutes since midnight, so 14:05 gives 14 * 60 + 5 = 845.
  io_.link.last_minute_stamp = static_cast<std::uint16_t>(hour * 60 + minute);
}

void DoorFixture::WriteDataFile(std::initializer_list<BirthdayRecord> records) {
  std::string bytes;
  // Records lie back to back, so record n starts at n * kBirthdayRecordSize.
  for (const BirthdayRecord& record : records) {
    std::array<std::uint8_t, kBirthdayRecordSize> raw{};
    record.ToBytes(raw);
    bytes.append(reinterpret_cast<const char*>(raw.data()), raw.size());
  }
  dir_.WriteFile("Natal-K.Dat", bytes);
}

}  // namespace natal::testing
