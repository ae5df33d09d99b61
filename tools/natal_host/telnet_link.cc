#include "tools/natal_host/telnet_link.h"

#include <libtelnet.h>

#include <cstdint>
#include <cstring>

namespace natal::host {
namespace {

// Our options: we echo and suppress go-ahead; binary both ways. Anything
// else the client asks for is refused by libtelnet.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

std::string CrFilter::Filter(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    if (after_cr_ && (c == '\0' || c == '\n')) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == '\r';
    out.push_back(c);
  }
  return out;
}

TelnetLink::TelnetLink() : telnet_(telnet_init(kOptions, &TelnetLink::OnEvent, 0, this)) {}

TelnetLink::~TelnetLink() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetLink::Negotiate() {
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
}

std::string TelnetLink::Receive(std::string_view wire) {
  typed_.clear();
  telnet_recv(telnet_, wire.data(), wire.size());
  return cr_filter_.Filter(typed_);
}

void TelnetLink::Send(std::string_view data) { telnet_send(telnet_, data.data(), data.size()); }

void TelnetLink::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto* link = static_cast<TelnetLink*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      link->typed_.append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      link->wire_out_.append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_ERROR:
      link->failed_ = true;
      break;
    case TELNET_EV_WARNING:
      // Past its buffer libtelnet would pass the rest of the subnegotiation
      // on as typed keys; no client sends one that long. Known by its text:
      // libtelnet 0.23 leaves the warning's errcode unset.
      if (event->error.msg != nullptr && std::strstr(event->error.msg, "size limit") != nullptr) {
        link->failed_ = true;
      }
      break;
    default:
      break;
  }
}

}  // namespace natal::host
