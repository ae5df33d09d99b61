#include "doorio/output.h"

#include <cstdint>
#include <string>

#include "doorio/door_io.h"
#include "doorio/watchdog.h"
#include "platform/console.h"
#include "platform/program_exit.h"

namespace natal {
namespace {

constexpr std::size_t kTextLimit = 255;
constexpr char kEsc = 27;
constexpr char kLineEnd[] = "\r\n";
constexpr char kBackspaceErase[] = "\b \b";

// The digit of an ANSI colour number 0 to 7.
char AnsiDigit(std::uint8_t pc_colour) { return static_cast<char>('0' + AnsiColour(pc_colour)); }

enum class LineEnd { kCrLf, kNoCrLf };

// Sends the colour sequence to a remote caller with graphics and gives it
// back for the local copy; empty without graphics.
std::string SendColour(DoorIo& io, std::uint8_t background, std::uint8_t foreground,
                       std::uint8_t blink) {
  if (!io.caller.graphics) return {};
  std::string sequence = ColourSequence(background, foreground, blink);
  if (!io.caller.local) {
    for (char c : sequence) SerialSendChar(io, static_cast<std::uint8_t>(c));
  }
  return sequence;
}

void SendCore(DoorIo& io, TextColour colour, std::string_view text, LineEnd line_end) {
  const auto [background, foreground, blink] = colour;
  std::string out(text.substr(0, kTextLimit));
  if (line_end == LineEnd::kCrLf) out += kLineEnd;
  // A text of 254 or 255 characters loses all or part of its line end.
  if (out.size() > kTextLimit) out.resize(kTextLimit);

  const CallerInfo& caller = io.caller;
  if (!caller.local) CheckCarrierAndTimeBeforeByte(io);
  // The local copy, colour sequence included, is written once per text.
  std::string sequence;
  if (colour != io.link.current_colour) {
    io.link.current_colour = colour;
    sequence = SendColour(io, background, foreground, blink);
  }

  Console& console = io.services.console;
  if (caller.local) {
    console.WriteWithControlSequence(sequence, out);
    return;
  }
  std::string local;
  local.reserve(out.size());
  try {
    for (char c : out) {
      // The watchdog runs before every character, so a dropped caller gets
      // no more of the text.
      CheckCarrierAndTimeBeforeByte(io);
      SerialSendChar(io, static_cast<std::uint8_t>(c));
      // A bell is meant for the caller's ear, not the sysop's.
      if (c != kBell) local.push_back(c);
    }
  } catch (const ProgramExit&) {
    // The sysop still sees what the caller got before the end.
    console.WriteWithControlSequence(sequence, local);
    throw;
  }
  console.WriteWithControlSequence(sequence, local);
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

void SendNewLine(DoorIo& io) {
  if (!io.caller.local) {
    SerialSendChar(io, '\r');
    SerialSendChar(io, '\n');
  }
  io.services.console.Write(kLineEnd);
}

void SendBackspace(DoorIo& io) {
  if (!io.caller.local) {
    CheckCarrierAndTimeBeforeByte(io);
    for (char c : std::string_view(kBackspaceErase)) {
      SerialSendChar(io, static_cast<std::uint8_t>(c));
    }
  }
  io.services.console.Write(kBackspaceErase);
}

void WriteLocal(DoorIo& io, std::string_view text) { io.services.console.Write(text); }

void WriteLocalLine(DoorIo& io, std::string_view text) { io.services.console.WriteLine(text); }

}  // namespace natal
