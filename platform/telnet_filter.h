// A telnet connection that the host has already negotiated, as the door
// sees it: the caller's bytes with every telnet command taken out, and the
// door's bytes with 0xFF doubled. The door answers no negotiation; the host
// owns it.
//
// TelnetFilter is a pure incremental parser: one byte in, at most one data
// byte out, so commands and subnegotiations split across reads are handled
// as they arrive and a subnegotiation of any size is skipped without being
// kept. Rules:
//   IAC IAC                  one data byte 0xFF
//   IAC WILL/WONT/DO/DONT x  dropped (three bytes)
//   IAC SB ... IAC SE        dropped, however long; IAC IAC inside is data
//                            of the subnegotiation, also dropped; any other
//                            IAC x inside ends it and x is read as a command
//                            (a client that forgot SE cannot swallow the call)
//   IAC x (any other)        dropped (two bytes)
//   CR NUL, CR LF            one CR (the NUL or LF after a CR is dropped)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace natal {

class SerialPort;

namespace telnet {
inline constexpr std::uint8_t kIac = 0xFF;
inline constexpr std::uint8_t kDont = 0xFE;
inline constexpr std::uint8_t kDo = 0xFD;
inline constexpr std::uint8_t kWont = 0xFC;
inline constexpr std::uint8_t kWill = 0xFB;
inline constexpr std::uint8_t kSb = 0xFA;
inline constexpr std::uint8_t kSe = 0xF0;
}  // namespace telnet

class TelnetFilter {
 public:
  // The data byte this byte completes, if any.
  std::optional<std::uint8_t> Feed(std::uint8_t byte);

 private:
  enum class State { kData, kIac, kOption, kSub, kSubIac };
  std::optional<std::uint8_t> Command(std::uint8_t byte);
  State state_ = State::kData;
  bool after_cr_ = false;
};

// The caller's line `raw` with the telnet rules above applied both ways.
std::unique_ptr<SerialPort> MakeTelnetPort(std::unique_ptr<SerialPort> raw);

}  // namespace natal
