#include "doorio/output.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "doorio/door_io.h"
#include "platform/dos_text.h"

namespace natal {
namespace {

constexpr char kEsc = 27;
constexpr char kLineEnd[] = "\r\n";
constexpr char kBackspaceErase[] = "\b \b";

// The digit of an ANSI colour number 0 to 7.
char AnsiDigit(std::uint8_t pc_colour) { return static_cast<char>('0' + AnsiColour(pc_colour)); }

enum class LineEnd { kCrLf, kNoCrLf };

// The colour sequence a text goes with: empty when the colour stays, and
// without graphics (the colour state still follows the text).
std::string ColourChange(DoorIo& io, TextColour colour) {
  if (colour == io.link.current_colour) return {};
  io.link.current_colour = colour;
  if (!io.caller.graphics) return {};
  return ColourSequence(colour.background, colour.foreground, colour.blink);
}

void SendCore(DoorIo& io, TextColour colour, std::string_view text, LineEnd line_end) {
  std::string out(text.substr(0, kTextLimit));
  if (line_end == LineEnd::kCrLf) out += kLineEnd;
  // A text of 254 or 255 characters loses all or part of its line end.
  if (out.size() > kTextLimit) out.resize(kTextLimit);
  io.line.Send(ColourChange(io, colour), out, CallerLine::Watch::kText);
}

}  // namespace

std::string ColourSequence(std::uint8_t background, std::uint8_t foreground, std::uint8_t blink) {
  const char intensity = foreground > 7 ? '1' : '0';
  const char ansi_foreground = AnsiDigit(foreground);
  const char ansi_background = AnsiDigit(background);
  std::string sequence{kEsc, '['};
  if (blink == 1) {
    sequence += {intensity, ';', '5'};
  } else {
    sequence += {'0', ';', intensity};
  }
  sequence += {';', '3', ansi_foreground, ';', '4', ansi_background, 'm'};
  return sequence;
}

void SendText(DoorIo& io, TextColour colour, std::string_view text) {
  SendCore(io, colour, text, LineEnd::kNoCrLf);
}

void SendLine(DoorIo& io, TextColour colour, std::string_view text) {
  SendCore(io, colour, text, LineEnd::kCrLf);
}

void SendNewLine(DoorIo& io) { io.line.Send({}, kLineEnd, CallerLine::Watch::kNone); }

void SendBackspace(DoorIo& io) { io.line.Send({}, kBackspaceErase, CallerLine::Watch::kOnce); }

void WriteLocal(DoorIo& io, std::string_view text) { io.line.ShowLocally(text); }

void WriteLocalLine(DoorIo& io, std::string_view text) {
  io.line.ShowLocally(std::string(text) + kLineEnd);
}

}  // namespace natal
