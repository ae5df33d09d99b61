// Keys from the caller's line and the local keyboard, and the line editor
// built on them. The watchdog runs while a remote caller's key is awaited.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace natal {

struct DoorIo;

// The next key of whichever side gives one first: a caller's byte as a
// character key, a local key as the keyboard gives it (an arrow or F1 whole,
// as one extended key). A local caller's key is awaited without watchdog.
Key GetKey(DoorIo& io);

// The line editor. Fields take only what a line of a text file can hold:
// extended keys, NUL, LF and Ctrl-Z are ignored.
std::string ReadLine(DoorIo& io, std::string_view mask, std::int16_t upper, std::int16_t maximum);

}  // namespace natal
