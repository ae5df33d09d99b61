// The kit's own side of the caller's line: one byte at a time, after the
// transmitter has taken the previous one. Only for a remote caller.
#pragma once

#include <cstdint>

namespace natal {

struct DoorIo;

// A transmitter that takes no byte for this long means the peer stopped
// reading: treated as lost carrier rather than waiting for ever.
inline constexpr int kTransmitterGiveUpMs = 60000;

// Waits for the transmitter (exit code 1 after kTransmitterGiveUpMs or when
// the carrier goes meanwhile), then sends the byte.
void SerialSendChar(DoorIo& io, std::uint8_t byte);

}  // namespace natal
