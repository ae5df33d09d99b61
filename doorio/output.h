// Output to the caller and to the local screen, shaped: a text cut to 255
// characters, CR LF added, a change of colour made its ANSI sequence (the
// colour the caller's screen is in is kept in the link state). The caller's
// line (caller_line.h) sends the result and writes its local copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/palette.h"

namespace natal {

struct DoorIo;

// Output, in a colour; SendLine adds CR LF.
void SendText(DoorIo& io, TextColour colour, std::string_view text);
void SendLine(DoorIo& io, TextColour colour, std::string_view text);
void SendNewLine(DoorIo& io);
void SendBackspace(DoorIo& io);

// The ANSI colour sequence a change of colour sends to a caller with
// graphics: ESC [ 0;i;3f;4b m, or ESC [ i;5;3f;4b m for blink 1.
std::string ColourSequence(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink);

// Local-only plain program output ("Error occured"), not through the
// output operations: never sent to the caller.
void WriteLocal(DoorIo& io, std::string_view text);
void WriteLocalLine(DoorIo& io, std::string_view text);

}  // namespace natal
