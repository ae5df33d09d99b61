#include "doorio/caller_line.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "doorio/door_io.h"
#include "doorio/exit_codes.h"
#include "doorio/watchdog.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/input_wait.h"
#include "platform/program_exit.h"
#include "platform/serial_port.h"

namespace natal {
namespace {

// Texts gathered this long go at once: a busy day's greetings in a few
// writes, none of them long in coming (a text is at most 255 characters,
// three bytes each in UTF-8).
constexpr std::size_t kGatherLimit = 4096;
// Each wait for the transmitter is bounded, so the carrier is asked again
// meanwhile.
constexpr int kTransmitterWaitStepMs = 1000;
constexpr int kMinuteMs = 60000;

[[noreturn]] void EndForLostCarrier() { throw ProgramExit{exit_code::kCarrierLost}; }

}  // namespace

CallerLine::CallerLine(DoorServices& services, CallerInfo& caller, LinkState& link)
    : services_(services), caller_(caller), link_(link) {}

CallerLine::~CallerLine() { FlushAtEnd(); }

void CallerLine::Attach(std::unique_ptr<SerialPort> port) { port_ = std::move(port); }

// The one place the kind of line is chosen.
CallerLine::Kind CallerLine::kind() const {
  if (caller_.local) return Kind::kLocal;
  // A remote caller without a port has no carrier: the first check ends
  // the run, as on a modem line whose DCD is low.
  if (port_ == nullptr || port_->ShowsDropWithinText()) return Kind::kModem;
  return Kind::kGathered;
}

// The one place a CP437 character becomes the caller's bytes.
std::string_view CallerLine::Form(char c) const {
  return CallerForm(charset_, static_cast<std::uint8_t>(c));
}

void CallerLine::Send(std::string_view sequence, std::string_view text, Watch watch) {
  const Kind how = kind();
  if (how == Kind::kLocal) {
    services_.console.WriteWithControlSequence(sequence, text);
    return;
  }
  if (watch != Watch::kNone) CheckBeforeByte();
  if (how == Kind::kGathered) {
    // Only a write shows a hang-up here, and a one-byte write sees it no
    // sooner than a text's: the check above stands for each character.
    Gather(sequence, text, /*local_only=*/false);
    if (gathered_.wire.size() < kGatherLimit) return;
  } else {
    SendByCharacter(sequence, text, watch);
  }
  // A modem line's local copy goes out with its text.
  Flush();
}

void CallerLine::ShowLocally(std::string_view text) {
  if (kind() == Kind::kGathered) {
    // Takes its place among the gathered texts, so the sysop reads it
    // where it came.
    Gather({}, text, /*local_only=*/true);
    return;
  }
  services_.console.Write(text);
  services_.console.Flush();
}

// A modem line: the watchdog runs before every character, so a caller
// whose carrier dropped gets no more of the text. The colour sequence
// goes whole, with no check between its characters.
void CallerLine::SendByCharacter(std::string_view sequence, std::string_view text, Watch watch) {
  if (!sequence.empty()) WriteOnLine(sequence);
  std::string went;
  went.reserve(text.size());
  try {
    for (char c : text) {
      if (watch == Watch::kText) CheckBeforeByte();
      if (WriteOnLine(Form(c))) went.push_back(c);
    }
  } catch (const ProgramExit&) {
    // The sysop still sees what the caller got before the end.
    CopyLocally(sequence, went);
    throw;
  }
  CopyLocally(sequence, went);
}

void CallerLine::Gather(std::string_view sequence, std::string_view text, bool local_only) {
  const std::size_t before = gathered_.wire.size();
  if (!local_only) {
    gathered_.wire += sequence;  // plain ASCII: the same in every character set
    for (char c : text) gathered_.wire += Form(c);
  }
  gathered_.local += sequence;
  gathered_.local += text;
  gathered_.pieces.push_back(
      Piece{sequence.size(), text.size(), gathered_.wire.size() - before, local_only});
}

void CallerLine::Flush() {
  if (!gathered_.pieces.empty()) {
    // Taken out first: whatever happens to this write, it is not made twice.
    Gathered taken;
    std::swap(taken, gathered_);
    std::size_t sent = 0;
    try {
      WriteOnLine(taken.wire, sent);
    } catch (const ProgramExit&) {
      WriteLocalCopy(taken, sent);
      throw;
    }
    WriteLocalCopy(taken, sent);
    // Cut short by a hang-up: there may be no check after it (the goodbye).
    if (sent < taken.wire.size()) EndForLostCarrier();
    taken.clear();
    std::swap(taken, gathered_);  // the buffers are kept for the next texts
  }
  services_.console.Flush();
}

// The local copy shows each piece whose every byte reached the line: all
// of them, or those before the write that met the hang-up or the give-up.
void CallerLine::WriteLocalCopy(const Gathered& taken, std::size_t reached) {
  std::string_view local = taken.local;
  std::size_t at = 0;  // on the wire
  for (const Piece& piece : taken.pieces) {
    const std::string_view sequence = local.substr(0, piece.sequence_size);
    const std::string_view text = local.substr(piece.sequence_size, piece.text_size);
    local.remove_prefix(piece.sequence_size + piece.text_size);
    if (at + piece.wire_size > reached) {
      CopyCutShort(sequence, text, reached - at);
      return;
    }
    if (piece.local_only) {
      services_.console.Write(text);
    } else {
      CopyLocally(sequence, text);
    }
    at += piece.wire_size;
  }
}

// The piece the write ended in, `room` of its wire bytes gone: its colour
// sequence goes whole or not at all, then the characters whose whole
// caller form went.
void CallerLine::CopyCutShort(std::string_view sequence, std::string_view text, std::size_t room) {
  if (sequence.size() > room) return;
  room -= sequence.size();
  std::size_t characters = 0;
  while (characters < text.size() && Form(text[characters]).size() <= room) {
    room -= Form(text[characters]).size();
    ++characters;
  }
  CopyLocally(sequence, text.substr(0, characters));
}

// The local copy of a text for a remote caller: a bell is meant for the
// caller's ear, not the sysop's.
void CallerLine::CopyLocally(std::string_view sequence, std::string_view text) {
  Console& console = services_.console;
  if (text.find(kBell) == std::string_view::npos) {
    console.WriteWithControlSequence(sequence, text);
    return;
  }
  std::string copy;
  copy.reserve(text.size());
  for (char c : text) {
    if (c != kBell) copy.push_back(c);
  }
  console.WriteWithControlSequence(sequence, copy);
}

bool CallerLine::WriteOnLine(std::string_view bytes) {
  std::size_t sent = 0;
  WriteOnLine(bytes, sent);
  return sent == bytes.size();
}

// What the transmitter takes at once, then for the rest it waits for room:
// exit code 1 when none comes for kTransmitterGiveUpMs on the monotonic
// clock (a change of the time of day neither stretches nor cuts it), or
// when the carrier goes meanwhile. `sent` is how many went, also when it
// throws; fewer than all when a write met a hang-up, which the next check
// ends the run for.
void CallerLine::WriteOnLine(std::string_view bytes, std::size_t& sent) {
  sent = 0;
  if (port_ == nullptr) EndForLostCarrier();
  SerialPort& port = *port_;
  sent = port.TrySend(bytes);
  if (sent == bytes.size()) return;
  Clock& clock = services_.clock;
  std::int64_t give_up = clock.MonotonicMs() + kTransmitterGiveUpMs;
  for (;;) {
    const std::int64_t left = std::max<std::int64_t>(give_up - clock.MonotonicMs(), 0);
    if (port.WaitTransmitterEmpty(
            static_cast<int>(std::min<std::int64_t>(kTransmitterWaitStepMs, left)))) {
      const std::size_t taken = port.TrySend(bytes.substr(sent));
      sent += taken;
      if (sent == bytes.size()) return;
      if (!port.CarrierAsLastSeen()) return;
      // The peer reads: its minute starts again.
      if (taken > 0) give_up = clock.MonotonicMs() + kTransmitterGiveUpMs;
    }
    // A peer that hung up is lost carrier now, not after the give-up time.
    if (clock.MonotonicMs() >= give_up || !port.CarrierPresent()) EndForLostCarrier();
  }
}

void CallerLine::CheckBeforeByte() {
  if (caller_.local) return;
  // The carrier as the line last saw it: a byte costs no more than its
  // write, and a hang-up is met by that write.
  Judge(port_ != nullptr && !hung_up_ && port_->CarrierAsLastSeen());
}

void CallerLine::CheckCarrierAndTime() {
  if (caller_.local) return;
  Judge(port_ != nullptr && !hung_up_ && port_->CarrierPresent());
}

void CallerLine::Judge(bool carrier) {
  switch (JudgeCarrierAndTime(caller_, link_, carrier, services_.clock.Now())) {
    case WatchVerdict::kGoOn:
      return;
    case WatchVerdict::kWarn:
      RingBells(1);
      return;
    case WatchVerdict::kHangUp:
      RingBells(kInactivityBellCount);
      Pause(kHangUpPauseMs);
      throw ProgramExit{exit_code::kInactivity};
  }
}

// The watchdog's bells go to the caller's end only. They ring while a key
// is awaited, when nothing is gathered.
void CallerLine::RingBells(int count) {
  for (int i = 0; i < count; ++i) WriteOnLine(Form(kBell));
}

void CallerLine::BeforeFileChange() {
  // The sysop's copy is out first: a dead standard output ends the run
  // here, before the change, as it did when each text went at once.
  services_.console.Flush();
  if (caller_.local) return;
  if (port_ == nullptr || hung_up_ || !port_->CarrierPresent()) EndForLostCarrier();
}

void CallerLine::BeforeWaiting(bool draw) {
  Flush();
  // The sysop should see what the caller sees before a pause, not after
  // it; a key wait draws as it reads the keyboard.
  if (draw) services_.console.Present();
}

Key CallerLine::WaitForKey() {
  // The question goes before its answer is waited for.
  BeforeWaiting(/*draw=*/false);
  Keyboard& keyboard = services_.keyboard;
  // A local caller's key is awaited without watchdog.
  if (caller_.local) return keyboard.ReadKey();
  if (port_ == nullptr) EndForLostCarrier();
  if (port_->DataReady()) {
    CheckCarrierAndTime();
    return Key{port_->Receive(), false};
  }
  if (keyboard.KeyPressed()) {
    CheckCarrierAndTime();
    return keyboard.ReadKey();
  }
  return WaitForRemoteKey();
}

// Until the next clock minute, from a fresh reading. Drawing the screen and
// reading the keyboard take time after the check read the clock; when a
// boundary passed meanwhile, the check must run again at once, or that
// minute would be noticed only at the one after it.
int CallerLine::MillisecondsToNextMinute() const {
  const LocalDateTime now = services_.clock.Now();
  if (now.hour * 60 + now.minute != link_.last_minute_stamp) return 0;
  return kMinuteMs - (now.second * 1000 + now.millisecond);
}

// The remote wait: blocks until a byte may have arrived on either side or
// the next clock minute begins, then checks as a polling loop would at that
// moment, so minutes and the idle count fall due exactly as they would.
Key CallerLine::WaitForRemoteKey() {
  Keyboard& keyboard = services_.keyboard;
  SerialPort& port = *port_;
  // A missing keyboard never gives a key; only the line is waited on.
  Keyboard* local_side = keyboard.Missing() ? nullptr : &keyboard;
  link_.idle_minutes_left = link_.idle_limit;
  std::optional<Key> local_key;
  for (;;) {
    link_.waiting_for_key = true;
    CheckCarrierAndTime();
    if (keyboard.KeyPressed()) local_key = keyboard.ReadKey();
    if (port.DataReady() || local_key) break;
    services_.waiter.WaitForInput(&port, local_side, MillisecondsToNextMinute());
  }
  // The caller's byte wins; a local key read in the same pass is dropped.
  const Key key = port.DataReady() ? Key{port.Receive(), false} : *local_key;
  link_.waiting_for_key = false;
  CheckCarrierAndTime();
  return key;
}

void CallerLine::Pause(int milliseconds) {
  BeforeWaiting(/*draw=*/true);
  const int line = caller_.local || port_ == nullptr ? -1 : port_->poll_fd();
  switch (services_.clock.Delay(milliseconds, line)) {
    case DelayEnd::kHangUpSignal:
      // SIGTERM or SIGHUP during the wait: the host is taking the line back
      // now, and a host stopping its doors must not have to kill them.
      EndForLostCarrier();
    case DelayEnd::kLineHungUp:
      // The pause saw the caller go (a close, a half-close): that is the
      // carrier drop, for every check from now on. What comes after the
      // pause ends the run as it would have after the whole pause (its
      // next check, or the end the pause led to), only sooner.
      hung_up_ = true;
      break;
    case DelayEnd::kWhole:
      break;
  }
}

void CallerLine::FlushAtEnd() noexcept {
  try {
    Flush();
  } catch (...) {
    // The run's end keeps its own exit code.
  }
}

void Delay(DoorIo& io, int milliseconds) { io.line.Pause(milliseconds); }

}  // namespace natal
