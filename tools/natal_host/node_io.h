// The bytes of one node between its caller and its door (as tmux's
// server-client.c is a client's): what the caller types goes through the
// telnet filter to the login or the door; what the door writes goes out
// IAC escaped. All non-blocking: a caller or door that does not read is
// left its bytes to wait (bounded by kBufferLimit in the loop's poll).
#pragma once

#include <string>

#include "tools/natal_host/node.h"

namespace natal::host {

// Reads what the caller sent; true when it was the login's last answer,
// so the door is to be started now.
bool ReadCaller(Node& node);
// Sends what waits for the caller; half closes a closing call once all
// has gone.
void FlushCaller(Node& node);
// Passes on what the door wrote; false when nothing more is there now.
bool ReadDoor(Node& node);
void WriteDoor(Node& node);
void CloseDoorLine(Node& node);
// The caller hung up: a door running sees its line closed, as a dropped
// carrier.
void CallerGone(Node& node);
// The node's last line to the caller, then the call ends within `hold`.
void SayGoodbye(Node& node, const std::string& line, SteadyClock::duration hold);
// Every descriptor of the node closed; the loop removes it once its door
// is reaped.
void Finish(Node& node);

}  // namespace natal::host
