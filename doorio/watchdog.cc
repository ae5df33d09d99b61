#include "doorio/watchdog.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "doorio/door_io.h"
#include "doorio/exit_codes.h"
#include "doorio/output.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/program_exit.h"
#include "platform/serial_port.h"

namespace natal {
namespace {

constexpr int kInactivityBellCount = 3;
constexpr int kHangUpPauseMs = 1000;
// Each wait for the transmitter is bounded so the give-up time is measured.
constexpr int kTransmitterWaitStepMs = 1000;

std::uint16_t MinuteStamp(const LocalDateTime& now) {
  return static_cast<std::uint16_t>(now.hour * 60 + now.minute);
}

std::int64_t MillisecondsOf(const LocalDateTime& t) {
  namespace ch = std::chrono;
  const ch::sys_days days{ch::year{t.year} / ch::month{static_cast<unsigned>(t.month)} /
                          ch::day{static_cast<unsigned>(t.day)}};
  return ((static_cast<std::int64_t>(days.time_since_epoch().count()) * 24 + t.hour) * 60 +
          t.minute) *
             60000 +
         t.second * 1000 + t.millisecond;
}

void CountOneMinute(DoorIo& io) {
  CallerInfo& caller = io.caller;
  LinkState& link = io.link;
  // Counted in int: a drop file's -32768 must not wrap round to 32767.
  const int minutes_left = caller.minutes_left - 1;
  if (minutes_left < 1) throw ProgramExit{exit_code::kNoMinutesLeft};
  caller.minutes_left = static_cast<std::int16_t>(minutes_left);

  if (!link.waiting_for_key) return;
  --link.idle_minutes_left;
  if (link.idle_minutes_left == 1) {
    // A warning that the door is about to hang up; the caller's end only.
    SerialSendChar(io, kBell);
  } else if (link.idle_minutes_left == 0) {
    for (int i = 0; i < kInactivityBellCount; ++i) SerialSendChar(io, kBell);
    Delay(io, kHangUpPauseMs);
    throw ProgramExit{exit_code::kInactivity};
  }
}

// Only a change of minute is noticed: several boundaries between two
// checks count as one minute.
void CheckTime(DoorIo& io) {
  const std::uint16_t stamp = MinuteStamp(io.services.clock.Now());
  if (stamp == io.link.last_minute_stamp) return;
  io.link.last_minute_stamp = stamp;
  CountOneMinute(io);
}

}  // namespace

void CheckCarrierAndTime(DoorIo& io) {
  if (io.caller.local) return;
  if (io.port == nullptr || !io.port->CarrierPresent()) throw ProgramExit{exit_code::kCarrierLost};
  CheckTime(io);
}

void CheckCarrierAndTimeBeforeByte(DoorIo& io) {
  if (io.caller.local) return;
  if (io.port == nullptr || !io.port->CarrierAsLastSeen()) {
    throw ProgramExit{exit_code::kCarrierLost};
  }
  CheckTime(io);
}

void SendOnLine(DoorIo& io, std::string_view bytes, std::size_t& sent) {
  sent = 0;
  if (io.port == nullptr) throw ProgramExit{exit_code::kCarrierLost};
  SerialPort& port = *io.port;
  // The write is tried first: a transmitter with room takes the bytes at
  // once, and only a full one is waited on.
  sent = port.TrySend(bytes);
  if (sent == bytes.size()) return;
  Clock& clock = io.services.clock;
  // Elapsed time is summed step by step; a step is counted as at least 1 ms
  // and, when the wall clock jumps (or goes back), as the step's timeout, so
  // the give-up comes after about a minute without room whatever the clock
  // does.
  int waited_ms = 0;
  std::int64_t before = MillisecondsOf(clock.Now());
  for (;;) {
    const int step = std::min(kTransmitterWaitStepMs, kTransmitterGiveUpMs - waited_ms);
    if (port.WaitTransmitterEmpty(step)) {
      const std::size_t taken = port.TrySend(bytes.substr(sent));
      sent += taken;
      if (sent == bytes.size()) return;
      // A write met the hang-up: the check after it ends the run.
      if (!port.CarrierAsLastSeen()) return;
      if (taken > 0) waited_ms = 0;  // the peer reads: its minute starts again
    }
    const std::int64_t after = MillisecondsOf(clock.Now());
    const std::int64_t passed = after - before;
    before = after;
    waited_ms += passed < 0 || passed > step ? step : std::max(1, static_cast<int>(passed));
    // A peer that hung up is lost carrier now, not after the give-up time.
    if (waited_ms >= kTransmitterGiveUpMs || !port.CarrierPresent()) {
      throw ProgramExit{exit_code::kCarrierLost};
    }
  }
}

bool SerialSendChar(DoorIo& io, std::uint8_t byte) {
  SendGathered(io);
  const std::string_view form = CallerForm(io.link.charset, byte);
  std::size_t sent = 0;
  SendOnLine(io, form, sent);
  return sent == form.size();
}

void Delay(DoorIo& io, int milliseconds) {
  SendGathered(io);
  // The sysop should see what the caller sees before the pause, not after it.
  io.services.console.Present();
  const int line = io.caller.local || io.port == nullptr ? -1 : io.port->poll_fd();
  switch (io.services.clock.Delay(milliseconds, line)) {
    case DelayEnd::kHangUpSignal:
      // SIGTERM or SIGHUP during the wait: the host is taking the line back
      // now, and a host stopping its doors must not have to kill them.
      throw ProgramExit{exit_code::kCarrierLost};
    case DelayEnd::kLineHungUp:
      // The rest of the pause is for no one. What comes after it ends the
      // run as it would have after the whole pause (its next check, or the
      // end the pause led to), only sooner.
    case DelayEnd::kWhole:
      break;
  }
}

}  // namespace natal
