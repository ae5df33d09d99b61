// The built Natal-K on a telnet socket (NATAL_COM1=telnet:N): the caller's
// client sends window-size reports and option requests while the caller
// answers, and the door still stores exactly the date typed; a 0xFF the
// door sends reaches the caller once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/birthday_bytes.h"
#include "tests/support/door_harness.h"
#include "tests/support/fakes.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// 80 x 49 columns and rows: 'N' (78) and '1' (49) in it are the bytes that
// once declined the question and typed a digit.
const std::string kWindowSize = "\xFF\xFA\x1F\x00\x4E\x00\x31\xFF\xF0"s;
const std::string kWillOption = "\xFF\xFB\x31"s;

// Separate writes, so the door reads them apart and a command is split
// across two reads.
void SendInPieces(DoorProcess& door, std::initializer_list<std::string> pieces) {
  for (const std::string& piece : pieces) {
    door.CallerTypes(piece);
    std::this_thread::sleep_for(30ms);
  }
}

TEST(TelnetLine, ClientCommandsNeverBecomeKeysAndFfGoesOutDoubled) {
  DoorBoard board;
  board.WriteConfig();
  board.WriteHostFiles();
  // A name holding 0xFF (a no-break space in CP437): the banner sends it.
  board.WriteDropFile(DropFile{.port = "COM1", .first_name = "ANN\xFF", .last_name = "LEE"});
  DoorOptions options;
  options.line_mode = "telnet";
  DoorProcess door(board, options);

  ASSERT_TRUE(door.WaitForCaller("] : ", 10s)) << door.CallerReceived();
  SendInPieces(door, {kWillOption, kWindowSize.substr(0, 5), kWindowSize.substr(5), "y"});
  ASSERT_TRUE(door.WaitForCaller("] : [", 10s)) << door.CallerReceived();
  SendInPieces(door, {"0", "9" + kWindowSize.substr(0, 3), kWindowSize.substr(3) + "1", "\xFF\xFF"s,
                      kWindowSize + "2",
                      "\xFF\xFD\x01"
                      "6"s,
                      "6"});
  ASSERT_TRUE(door.WaitForCaller("correctly ? [", 10s)) << door.CallerReceived();
  SendInPieces(door, {kWindowSize, "y"});
  EXPECT_EQ(door.WaitForExit(30s), 0);

  EXPECT_EQ(board.ReadDoorFile("Natal-K.Dat"), RecordBytes("Ann\xFF Lee", 9, 12, 66));
  const std::string log = board.ReadQbbsFile("SYSTEM.LOG");
  EXPECT_EQ(log.find("no Reveal"), std::string::npos) << log;

  const std::string wire = door.CallerReceived();
  EXPECT_NE(wire.find("Ann\xFF\xFF Lee"), std::string::npos) << wire;
  EXPECT_EQ(wire.find("\xFF\xFF\xFF"), std::string::npos);
  // The caller's client, undoing the doubling, shows the name as sent.
  const std::string shown = TelnetReceived({wire});
  EXPECT_NE(shown.find("4.35, Ann\xFF Lee"), std::string::npos) << shown;
  EXPECT_NE(shown.find("09/12/66"), std::string::npos) << shown;
}

}  // namespace
}  // namespace natal::testing
