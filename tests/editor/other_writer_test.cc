// The editor beside another writer of the data file (a second editor, a
// door enrolling a caller): what the editor shows is what the file holds
// when the key is pressed, and Edit and Delete never act on a record that
// is no longer the one on the screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/birthday_file.h"
#include "editor/editor_screen.h"
#include "tests/common/birthday_test_util.h"
#include "tests/editor/editor_fixture.h"

namespace natal::testing {
namespace {

const std::string kThree = kAnn + kBob + kCyd;
const std::string kDan = RecordBytes("Dan Door", 2, 2, 2);

// The other writer's change, made through its own open of the file.
enum class Change { kDeleteSecond, kDeleteLast, kAppendDan };

void MakeChange(Change change) {
  BirthdayFile other;
  ASSERT_TRUE(other.OpenExisting("Natal-K.Dat"));
  switch (change) {
    case Change::kDeleteSecond:
      ASSERT_TRUE(RemoveSlot(other, 1));
      break;
    case Change::kDeleteLast:
      ASSERT_TRUE(RemoveSlot(other, other.RecordCount() - 1));
      break;
    case Change::kAppendDan: {
      BirthdayRecord dan;
      dan.set_name("Dan Door");
      dan.day = dan.month = dan.year = 2;
      ASSERT_TRUE(other.AppendUnlessNamed(dan));
      break;
    }
  }
  other.Close();
}

// Scripted keys, with the other writer's change made just before the key
// of index `before_key` (counted from 0) is read.
class KeyboardBesideWriter : public FakeKeyboard {
 public:
  KeyboardBesideWriter(FakeClock& clock, int before_key, std::function<void()> change)
      : FakeKeyboard(clock), before_key_(before_key), change_(std::move(change)) {}
  Key ReadKey() override {
    if (read_++ == before_key_) change_();
    return FakeKeyboard::ReadKey();
  }

 private:
  int before_key_;
  std::function<void()> change_;
  int read_ = 0;
};

class OtherWriterTest : public EditorSession {
 protected:
  int RunBeside(const std::string& keys, int before_key, Change change) {
    KeyboardBesideWriter keyboard(clock_, before_key, [change] { MakeChange(change); });
    keyboard.Type(keys);
    return RunOn(keyboard);
  }
};

TEST_F(OtherWriterTest, EditorShowsAndChangesOnlyWhatTheFileHoldsNow) {
  struct Case {
    const char* what;
    const char* keys;  // the run ends (255) at the key wait after them
    int before_key;
    Change change;
    std::string data;  // the file afterwards
    const char* row;   // the record row
    bool changed_message;
  } cases[] = {
      // Next reads afresh: the record removed meanwhile is not shown, the
      // one moved into its place is.
      {"next after a delete", "n", 0, Change::kDeleteSecond, kAnn + kCyd,
       "Cyd Charisse Long|24/12/40|2", false},
      {"last after a cut", "nl", 1, Change::kDeleteLast, kAnn + kBob, "Bob Two| 1/12/ 5|2", false},
      {"previous after a delete", "lp", 1, Change::kDeleteSecond, kAnn + kCyd,
       "Cyd Charisse Long|24/12/40|2", false},
      // An appended record is seen, and does not stand in an edit's way.
      {"next after an append", "ln", 1, Change::kAppendDan, kThree + kDan, "Dan Door| 2/ 2/ 2|4",
       false},
      {"edit beside an append", "ne\r050505s", 9, Change::kAppendDan,
       kAnn + RecordBytes("Bob Two", 5, 5, 5) + kCyd + kDan, "Bob Two| 5/ 5/ 5|2", false},
      // The record on the screen went while the form was open: nothing is
      // written, the row shows the record now in that slot.
      {"edit of a record deleted meanwhile", "ne\r050505s", 9, Change::kDeleteSecond, kAnn + kCyd,
       "Cyd Charisse Long|24/12/40|2", true},
      {"edit of a record cut off", "le\r050505s", 9, Change::kDeleteLast, kAnn + kBob,
       "Bob Two| 1/12/ 5|2", true},
      {"delete of a record deleted meanwhile", "nd", 1, Change::kDeleteSecond, kAnn + kCyd,
       "Cyd Charisse Long|24/12/40|2", true},
      {"delete of a record cut off", "ld", 1, Change::kDeleteLast, kAnn + kBob,
       "Bob Two| 1/12/ 5|2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteData(kThree);
    ASSERT_EQ(RunBeside(c.keys, c.before_key, c.change), 255);
    EXPECT_EQ(Data(), c.data);
    EXPECT_EQ(RecordRow(), c.row);
    if (c.changed_message) {
      EXPECT_EQ(Text(1, 23, kRecordChangedMessage.size()), kRecordChangedMessage);
      EXPECT_EQ(Attr(1, 23), attr::kBlinkLightRedOnCyan);
    } else {
      EXPECT_EQ(Row(23), std::string(80, ' '));
    }
  }
}

TEST_F(OtherWriterTest, AfterTheChangedMessageTheShownRecordIsCurrent) {
  WriteData(kThree);
  // The refused delete shows Cyd in slot 2; a key clears row 23, and the
  // next delete removes Cyd, the record on the screen.
  EXPECT_EQ(RunBeside("ndxdq", 1, Change::kDeleteSecond), 0);
  EXPECT_EQ(Data(), kAnn);
}

TEST_F(OtherWriterTest, NextAtTheEndOfACutFileSaysNoMoreName) {
  WriteData(kThree);
  // At Bob, record 2, while record 3 is cut off: no record 3 is shown.
  ASSERT_EQ(RunBeside("nn", 1, Change::kDeleteLast), 255);
  EXPECT_EQ(Text(1, 23, 34), "No More Name..... Press Any Key...");
  EXPECT_EQ(RecordRow(), "Bob Two| 1/12/ 5|2");
  EXPECT_EQ(Data(), kAnn + kBob);
}

}  // namespace
}  // namespace natal::testing
