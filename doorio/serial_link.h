// The kit's own side of the caller's line: one byte at a time, each after
// its own watchdog check. Only for a remote caller.
#pragma once

#include <cstdint>

namespace natal {

struct DoorIo;

// A transmitter that takes no byte for this long means the peer stopped
// reading: treated as lost carrier rather than waiting for ever.
inline constexpr int kTransmitterGiveUpMs = 60000;

// The watchdog's check before each byte of a text: as CheckCarrierAndTime,
// but the carrier as the line last saw it, so a byte costs no more than its
// write; a hang-up is met by that write (it fails) and ends the text at the
// next byte. The check before a key still asks the line.
void CheckCarrierAndTimeBeforeByte(DoorIo& io);

// Sends the CP437 byte in the caller's character set (one to three bytes on
// the line), trying each write first; only a full transmitter is waited on
// (exit code 1 after kTransmitterGiveUpMs, or when the carrier goes
// meanwhile). Every byte the door sends the caller goes through here.
void SerialSendChar(DoorIo& io, std::uint8_t byte);

}  // namespace natal
