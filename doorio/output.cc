#include "doorio/output.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doorio/door_io.h"
#include "doorio/exit_codes.h"
#include "doorio/watchdog.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos_text.h"
#include "platform/program_exit.h"
#include "platform/serial_port.h"

namespace natal {
namespace {

constexpr char kEsc = 27;
constexpr char kLineEnd[] = "\r\n";
constexpr char kBackspaceErase[] = "\b \b";
// Texts gathered this long go at once: a busy day's greetings in a few
// writes, none of them long in coming (a text is at most 255 characters,
// three bytes each in UTF-8).
constexpr std::size_t kGatherLimit = 4096;

// The digit of an ANSI colour number 0 to 7.
char AnsiDigit(std::uint8_t pc_colour) { return static_cast<char>('0' + AnsiColour(pc_colour)); }

enum class LineEnd { kCrLf, kNoCrLf };

// A remote caller on a line where only a write meets a hang-up: its texts
// are gathered until the door waits.
bool GathersLines(const DoorIo& io) {
  return !io.caller.local && io.port != nullptr && !io.port->ShowsDropWithinText();
}

// Sends the colour sequence to a remote caller with graphics, byte by
// byte, and gives it back for the local copy; empty without graphics.
std::string SendColour(DoorIo& io, std::uint8_t background, std::uint8_t foreground,
                       std::uint8_t blink) {
  if (!io.caller.graphics) return {};
  std::string sequence = ColourSequence(background, foreground, blink);
  if (!io.caller.local && !GathersLines(io)) {
    for (char c : sequence) SerialSendChar(io, static_cast<std::uint8_t>(c));
  }
  return sequence;
}

// The local copy of a text for a remote caller: a bell is meant for the
// caller's ear, not the sysop's.
void WriteLocalCopy(DoorIo& io, std::string_view sequence, std::string_view text) {
  if (text.find(kBell) == std::string_view::npos) {
    io.services.console.WriteWithControlSequence(sequence, text);
    return;
  }
  std::string local;
  local.reserve(text.size());
  for (char c : text) {
    if (c != kBell) local.push_back(c);
  }
  io.services.console.WriteWithControlSequence(sequence, local);
}

// Adds a text to what is gathered.
void Gather(DoorIo& io, std::string_view sequence, std::string_view text) {
  GatheredLine& gathered = io.gathered;
  gathered.line += sequence;  // plain ASCII: the same in every character set
  AppendCallerForm(io.link.charset, text, gathered.line);
  gathered.local += sequence;
  gathered.local += text;
  gathered.pieces.push_back({sequence.size(), text.size()});
}

// A modem line: the watchdog runs before every character, so a caller
// whose carrier dropped gets no more of the text.
void SendByteByByte(DoorIo& io, std::string_view sequence, std::string_view text) {
  std::string sent;
  sent.reserve(text.size());
  try {
    for (char c : text) {
      CheckCarrierAndTimeBeforeByte(io);
      if (SerialSendChar(io, static_cast<std::uint8_t>(c))) sent.push_back(c);
    }
  } catch (const ProgramExit&) {
    // The sysop still sees what the caller got before the end.
    WriteLocalCopy(io, sequence, sent);
    throw;
  }
  WriteLocalCopy(io, sequence, sent);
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

  if (caller.local) {
    io.services.console.WriteWithControlSequence(sequence, out);
    return;
  }
  if (!GathersLines(io)) {
    SendByteByByte(io, sequence, out);
    return;
  }
  // Only a write shows a hang-up here, and a one-byte write sees it no
  // sooner than a text's: the check above stands for each character, and
  // the texts go together before anything waits.
  Gather(io, sequence, out);
  if (io.gathered.line.size() >= kGatherLimit) SendGathered(io);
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
  if (GathersLines(io)) {
    Gather(io, {}, kLineEnd);
    return;
  }
  if (!io.caller.local) {
    SerialSendChar(io, '\r');
    SerialSendChar(io, '\n');
  }
  io.services.console.Write(kLineEnd);
}

void SendBackspace(DoorIo& io) {
  if (!io.caller.local) CheckCarrierAndTimeBeforeByte(io);
  if (GathersLines(io)) {
    Gather(io, {}, kBackspaceErase);
    return;
  }
  if (!io.caller.local) {
    for (char c : std::string_view(kBackspaceErase)) {
      SerialSendChar(io, static_cast<std::uint8_t>(c));
    }
  }
  io.services.console.Write(kBackspaceErase);
}

void SendGathered(DoorIo& io) {
  if (io.gathered.empty()) return;
  // Taken out first: whatever happens to this write, it is not made twice.
  GatheredLine gathered;
  std::swap(gathered, io.gathered);
  std::size_t sent = 0;
  // The local copy shows each piece whose every byte reached the line: all
  // of them, or those before the write that met the hang-up or the give-up.
  auto write_local_copy = [&] {
    const std::string_view local = gathered.local;
    std::size_t line_bytes = 0;
    std::size_t at = 0;
    for (const GatheredLine::Piece& piece : gathered.pieces) {
      const std::string_view sequence = local.substr(at, piece.sequence_size);
      const std::string_view text = local.substr(at + piece.sequence_size, piece.text_size);
      at += piece.sequence_size + piece.text_size;
      if (sent < gathered.line.size() && line_bytes + sequence.size() > sent) return;
      line_bytes += sequence.size();
      std::size_t characters = text.size();
      if (sent < gathered.line.size()) {
        // Cut short: the characters whose whole caller form went.
        characters = 0;
        for (char c : text) {
          const std::size_t form = CallerForm(io.link.charset, static_cast<std::uint8_t>(c)).size();
          if (line_bytes + form > sent) break;
          line_bytes += form;
          ++characters;
        }
      }
      WriteLocalCopy(io, sequence, text.substr(0, characters));
      if (characters < text.size()) return;
    }
  };
  try {
    SendOnLine(io, gathered.line, sent);
  } catch (const ProgramExit&) {
    write_local_copy();
    throw;
  }
  write_local_copy();
  // A write cut short by a hang-up: there may be no check after it (the
  // goodbye), and the run must not end as if the caller had it all.
  if (sent < gathered.line.size()) throw ProgramExit{exit_code::kCarrierLost};
  // The buffers are kept for the next texts.
  gathered.clear();
  std::swap(gathered, io.gathered);
}

void WriteLocal(DoorIo& io, std::string_view text) {
  SendGathered(io);
  io.services.console.Write(text);
}

void WriteLocalLine(DoorIo& io, std::string_view text) {
  SendGathered(io);
  io.services.console.WriteLine(text);
}

}  // namespace natal
