// The caller's side of a node: a telnet connection as a DOS door expects its
// serial line. libtelnet takes the telnet commands out of what the caller
// types and doubles 0xFF in what goes out; on top of that a CR NUL or CR LF
// from the caller becomes a lone CR, the Enter key of a DOS program.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace natal::host {

// Drops the NUL or LF that a telnet client sends after CR, across calls.
class CrFilter {
 public:
  std::string Filter(std::string_view bytes);

 private:
  bool after_cr_ = false;
};

class TelnetLink {
 public:
  TelnetLink();
  ~TelnetLink();
  TelnetLink(const TelnetLink&) = delete;
  TelnetLink& operator=(const TelnetLink&) = delete;

  // Queues our side of the negotiation: WILL ECHO, WILL SGA, WILL and DO
  // BINARY, so the client sends each key at once and 8-bit bytes pass.
  void Negotiate();
  // Bytes from the socket; returns what the caller typed, filtered.
  std::string Receive(std::string_view wire);
  // Queues data for the caller, IAC escaped.
  void Send(std::string_view data);
  // The bytes waiting for the socket.
  std::string& wire_out() { return wire_out_; }
  // libtelnet met a protocol error it could not recover from, or a
  // subnegotiation longer than it keeps: the caller is to be let go.
  bool failed() const { return failed_; }

 private:
  static void OnEvent(telnet_t* telnet, ::telnet_event_t* event, void* self);
  telnet_t* telnet_ = nullptr;
  CrFilter cr_filter_;
  std::string wire_out_;
  std::string typed_;
  bool failed_ = false;
};

}  // namespace natal::host
