// The watchdog: the carrier, the caller's minutes and the inactivity limit,
// all judged from the clock at each call; and the one-byte send to the
// caller's line that it guards. Only a remote caller is watched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace natal {

struct DoorIo;

// A transmitter that takes no byte for this long means the peer stopped
// reading: treated as lost carrier rather than waiting for ever.
inline constexpr int kTransmitterGiveUpMs = 60000;

// Returns only when the door may go on.
void CheckCarrierAndTime(DoorIo& io);

// The watchdog's check before each byte of a text: as CheckCarrierAndTime,
// but the carrier as the line last saw it, so a byte costs no more than its
// write; a hang-up is met by that write (it fails) and ends the text at the
// next byte. The check before a key still asks the line.
void CheckCarrierAndTimeBeforeByte(DoorIo& io);

// Sends the CP437 byte in the caller's character set (one to three bytes on
// the line), after whatever is gathered (output.h). True when all of it
// reached the line; false when a write met a hang-up, which the next check
// ends the run for.
bool SerialSendChar(DoorIo& io, std::uint8_t byte);

// Writes `bytes` on the caller's line: what the transmitter takes at once,
// then for the rest it waits for room (exit code 1 when none comes for
// kTransmitterGiveUpMs, or when the carrier goes meanwhile). `sent` is how
// many went, also when it throws; fewer than all when a write met a
// hang-up, which the next check ends the run for. Every byte the door
// sends the caller goes through here.
void SendOnLine(DoorIo& io, std::string_view bytes, std::size_t& sent);

// Draws the console, then waits (the DOS Delay). A hang-up signal during
// the wait ends the program with exit code 1 at once; a remote caller
// hanging up ends the wait, and what follows it ends the run.
void Delay(DoorIo& io, int milliseconds);

}  // namespace natal
