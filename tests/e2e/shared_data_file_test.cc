// The built Natal-K and Natal-E on one Natal-K.Dat at the same time: what
// the editor does while a door waits for its caller's answer never leaves
// a name on file twice.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/birthday_bytes.h"
#include "tests/support/door_harness.h"
#include "tests/support/tmux_screen.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;

// The editor adds the caller the door is asking, then deletes record 0,
// which moves the new record into slot 0: a part of the file the door's
// scan has passed, and the count is what the scan saw. The door's answer
// must find that record and append nothing.
TEST(SharedDataFile, EditorsAddAndDeleteLeaveTheDoorsCallerOnFileOnce) {
  if (!TmuxScreen::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string ann = RecordBytes("Ann Archer", 7, 3, 65);
  const std::string bob = RecordBytes("Bob Two", 1, 12, 5);
  const std::string zed = RecordBytes("Zed Zulu", 1, 2, 3);
  DoorBoard board;
  board.WriteConfig();
  board.WriteHostFiles();
  board.WriteDropFile(DropFile{.first_name = "ZED", .last_name = "ZULU"});
  board.WriteDoorFile("Natal-K.Dat", ann + bob);
  auto wait_for_data = [&](const std::string& bytes) {
    for (int i = 0; i < 150 && board.ReadDoorFile("Natal-K.Dat") != bytes; ++i) {
      std::this_thread::sleep_for(30ms);
    }
    return board.ReadDoorFile("Natal-K.Dat") == bytes;
  };

  DoorProcess door(board, DoorOptions{});
  ASSERT_TRUE(door.WaitForCaller("Birth Date ? [", 10s)) << door.CallerReceived();
  door.CallerTypes("y");
  ASSERT_TRUE(door.WaitForCaller("] : [", 10s)) << door.CallerReceived();

  {
    TmuxScreen editor(board.door_dir(), ShellQuote(NatalEPath()), ExitReport::kOnScreen);
    ASSERT_TRUE(editor.WaitForText(1, 12, "Ann Archer")) << editor.Screen();
    editor.Type("aZed Zulu");
    editor.Press("Enter");
    editor.Type("010203s");
    ASSERT_TRUE(wait_for_data(ann + bob + zed));
    editor.Type("f");
    ASSERT_TRUE(editor.WaitForText(1, 12, "Ann Archer")) << editor.Screen();
    editor.Type("d");
    ASSERT_TRUE(wait_for_data(zed + bob));
    editor.Type("q");
    ASSERT_EQ(editor.WaitForExit(), 0) << editor.Screen();
  }

  door.CallerTypes("211265");
  ASSERT_TRUE(door.WaitForCaller("correctly ? [", 10s)) << door.CallerReceived();
  door.CallerTypes("y");
  EXPECT_EQ(door.WaitForExit(20s), 0);
  EXPECT_EQ(board.ReadDoorFile("Natal-K.Dat"), zed + bob);
}

}  // namespace
}  // namespace natal::testing
