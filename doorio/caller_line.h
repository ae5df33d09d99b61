// The caller's line: the one way every byte to a remote caller goes, with
// its local copy. How it works:
//  - a text comes in as CP437 (and, ahead of it, a colour sequence in plain
//    ASCII) and is converted to the caller's character set once, character
//    by character, as it is sent or gathered;
//  - the kind of line decides how: a local caller has no line, only the
//    local copy; a modem line (DCD shows a drop between two bytes) gets
//    each character after its own watchdog check, one write each; any other
//    line (a socket, pty or pipe, where only a write meets a hang-up) gets
//    one check per text, and its texts are gathered as pieces, each
//    recording how many bytes it takes on the wire, until the door waits;
//  - the local copy shows what reached the line: a flush writes the
//    gathered bytes and then the copy of each piece, or of the characters
//    of a piece whose whole caller form went, up to where the write ended;
//  - the local copy itself is gathered by the console and written at the
//    same waits (and before a file change the caller causes);
//  - nothing here judges the carrier or the minutes: the watchdog does, and
//    the line sends the bells it calls for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace natal {

struct CallerInfo;
struct DoorServices;
struct LinkState;
class SerialPort;

// A transmitter that takes no byte for this long means the peer stopped
// reading: treated as lost carrier rather than waiting for ever.
inline constexpr int kTransmitterGiveUpMs = 60000;

class CallerLine {
 public:
  // How a send is watched: a text is checked before it and, on a modem
  // line, before each of its characters; an erase once before it; a line
  // end not at all.
  enum class Watch { kText, kOnce, kNone };

  CallerLine(DoorServices& services, CallerInfo& caller, LinkState& link);
  // The end flush (FlushAtEnd), then the port is put back.
  ~CallerLine();
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  // The remote caller's port, once the drop file is read.
  void Attach(std::unique_ptr<SerialPort> port);
  SerialPort* port() const { return port_.get(); }
  // From --charset: every byte sent on the line is in it; the local copy
  // stays CP437.
  void set_charset(CallerCharset charset) { charset_ = charset; }
  CallerCharset charset() const { return charset_; }

  // `sequence` (a colour sequence, may be empty) and the CP437 `text`,
  // to the caller and to the local copy.
  void Send(std::string_view sequence, std::string_view text, Watch watch);
  // Local-only program output, after what is gathered: never sent.
  void ShowLocally(std::string_view text);
  // The next key of whichever side gives one first; the watchdog runs
  // while a remote caller's key is awaited.
  Key WaitForKey();
  // Draws the console, then waits (the DOS Delay). A hang-up signal ends
  // the program with exit code 1 at once; a remote caller hanging up ends
  // the wait and is lost carrier from then on, so whatever follows ends
  // the run as it would have after the whole pause.
  void Pause(int milliseconds);
  // The watchdog's full check: the line is asked (a poll, DCD), the clock
  // read. Returns only when the door may go on.
  void CheckCarrierAndTime();
  // Before a file change the caller causes (a log line, a record): a
  // caller who has gone is lost carrier (one look at the line, no wait),
  // and the local copy is out, so a dead standard output ends the run
  // before the change as it would have at the text.
  void BeforeFileChange();
  // What is still gathered goes; a failure has nobody left to tell.
  void FlushAtEnd() noexcept;

 private:
  enum class Kind { kLocal, kModem, kGathered };
  // A gathered text: its colour sequence and CP437 characters (one after
  // the other in `local`), and the bytes they take on the wire; or a text
  // for the local copy only, which takes none.
  struct Piece {
    std::size_t sequence_size;
    std::size_t text_size;
    std::size_t wire_size;
    bool local_only;
  };
  struct Gathered {
    std::string wire;   // in the caller's character set
    std::string local;  // the pieces' local copy, one after the other
    std::vector<Piece> pieces;
    void clear() {
      wire.clear();
      local.clear();
      pieces.clear();
    }
  };

  Kind kind() const;
  std::string_view Form(char c) const;
  void CheckBeforeByte();
  void Judge(bool carrier);
  void SendByCharacter(std::string_view sequence, std::string_view text, Watch watch);
  void Gather(std::string_view sequence, std::string_view text, bool local_only);
  void Flush();
  void BeforeWaiting(bool draw);
  void WriteLocalCopy(const Gathered& taken, std::size_t reached);
  void CopyCutShort(std::string_view sequence, std::string_view text, std::size_t room);
  void CopyLocally(std::string_view sequence, std::string_view text);
  bool WriteOnLine(std::string_view bytes);
  void WriteOnLine(std::string_view bytes, std::size_t& sent);
  void RingBells(int count);
  Key WaitForRemoteKey();
  int MillisecondsToNextMinute() const;

  DoorServices& services_;
  CallerInfo& caller_;
  LinkState& link_;
  std::unique_ptr<SerialPort> port_;
  CallerCharset charset_ = CallerCharset::kCp437;
  // A pause saw the caller hang up: lost carrier for every later check.
  bool hung_up_ = false;
  Gathered gathered_;
};

// The DOS Delay of the door's steps: io.line.Pause.
struct DoorIo;
void Delay(DoorIo& io, int milliseconds);

}  // namespace natal
