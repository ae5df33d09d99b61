// Add, Edit, Delete and the moves, checked on the screen and byte for byte
// in the data file.
#include <gtest/gtest.h>

#include <string>

#include "tests/editor/editor_fixture.h"
#include "tests/support/console_reading.h"
#include "tests/support/screen_picture.h"

namespace natal::testing {
namespace {

using RecordOpsTest = EditorSession;

const std::string kThree = kAnn + kBob + kCyd;

TEST_F(RecordOpsTest, AddNewNameAppendsAndShowsItNumberedNPlusOne) {
  WriteData(kThree);
  // The new name is longer than the last record's, so the bytes behind it
  // (taken over from that record) are its zeros.
  const std::string name = "Dorothea Dandridge-Smith";
  ASSERT_EQ(Run("a" + name + "\r010203s"), 255);
  EXPECT_EQ(RecordRow(), name + "| 1/ 2/ 3|4");
  EXPECT_EQ(Data(), kThree + RecordBytes(name, 1, 2, 3));
}

TEST_F(RecordOpsTest, AddShowsTheNewRecordAndClearsTheForm) {
  WriteData(kThree);
  ASSERT_EQ(Run("aNew One Here Today\r311299s"), 255);
  EXPECT_EQ(RecordRow(), "New One Here Today|31/12/99|4");
  for (int y = 17; y <= 21; ++y) EXPECT_EQ(Row(y), std::string(80, ' ')) << y;
  EXPECT_EQ(Attr(1, 17), attr::kWhiteOnCyan);
}

TEST_F(RecordOpsTest, AddNameRefusalAndCase) {
  struct Case {
    const char* name;  // typed on the form
    bool appended;
  } cases[] = {
      {"Bob Two", false}, {"bob two", true}, {"BOB TWO", true},
      {"Bob Two ", true}, {"", false},  // an empty line means the name shown, which is on file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteData(kThree);
    EXPECT_EQ(Run(std::string("a") + c.name + "\r010101sxq"), 0);
    if (c.appended) {
      EXPECT_EQ(Data().size(), kThree.size() + kBirthdayRecordSize);
      EXPECT_EQ(Data().substr(0, kThree.size()), kThree);
      EXPECT_EQ(Data().substr(kThree.size() + 1, std::string(c.name).size()), c.name);
    } else {
      EXPECT_EQ(Data(), kThree);
    }
  }
}

TEST_F(RecordOpsTest, DuplicateIsRefusedOnRowTwentyFive) {
  WriteData(kThree);
  ASSERT_EQ(Run("aBob Two\r111111s"), 255);  // waiting for the key
  EXPECT_EQ(Text(1, 25, 40), "Name already in file... Press any Key...");
  EXPECT_EQ(Attr(1, 25), attr::kBlinkLightRedOnCyan);
  EXPECT_EQ(Data(), kThree);

  ASSERT_EQ(Run("aBob Two\r111111sx"), 255);
  EXPECT_EQ(Row(25), std::string(80, ' '));
  for (int x = 1; x <= 80; ++x) ASSERT_EQ(Attr(x, 25) & 0x70, 0x30) << "row 25 is cyan now";
  // The record of that name is shown, with its number.
  EXPECT_EQ(RecordRow(), "Bob Two| 1/12/ 5|2");
  EXPECT_EQ(Data(), kThree);
}

TEST_F(RecordOpsTest, AbortChangesNothingAndShowsTheRecordAgain) {
  WriteData(kThree);
  ASSERT_EQ(Run("naSomebody Else\r050505a"), 255);
  EXPECT_EQ(RecordRow(), "Bob Two| 1/12/ 5|2");
  EXPECT_EQ(Data(), kThree);
  // The name typed before the Abort is gone: an Edit with an empty name
  // keeps the record's own.
  EXPECT_EQ(Run("naSomebody Else\r050505ae\r060606sq"), 0);
  EXPECT_EQ(Data(), kAnn + RecordBytes("Bob Two", 6, 6, 6) + kCyd);
}

TEST_F(RecordOpsTest, EditWithEmptyNameKeepsNameAndNumber) {
  WriteData(kThree);
  ASSERT_EQ(Run("ne\r241299s"), 255);
  EXPECT_EQ(RecordRow(), "Bob Two|24/12/99|2");
  EXPECT_EQ(Data(), kAnn + RecordBytes("Bob Two", 24, 12, 99) + kCyd);
  // The position is unchanged: Next goes on to the third record.
  ASSERT_EQ(Run("ne\r241299sn"), 255);
  EXPECT_EQ(RecordRow(), "Cyd Charisse Long|24/12/40|3");
}

TEST_F(RecordOpsTest, EditMayTakeAnotherRecordsName) {
  WriteData(kThree);
  EXPECT_EQ(Run("eBob Two\r010101sq"), 0);
  // Only the name's bytes change; the tail of the old name stays behind it.
  EXPECT_EQ(Data(),
            "\x07"
            "Bob Two" +
                kAnn.substr(8, 28) + "\x01\x01\x01" + kBob + kCyd);
}

TEST_F(RecordOpsTest, DigitsRefuseOutOfRangeKeysWithoutEcho) {
  WriteData(kAnn);
  // Day: 4 and 9 refused, then 0 0. Month: 2 and 9 refused, then 1 9.
  // Year: letters refused, then 7 7.
  const std::string keys =
      "aNew\r4900"
      "2919"
      "xq77";
  ASSERT_EQ(Run(keys), 255);  // waiting on the selection
  EXPECT_EQ(Text(1, 18, 21), "Birth Date : 00/19/77");
  EXPECT_EQ(WhereX(Screen()), 28);  // the selection's place
  EXPECT_EQ(Run(keys + "sq"), 0);
  EXPECT_EQ(Data(), kAnn + RecordBytes("New", 0, 19, 77).substr(0, 4) + kAnn.substr(4, 32) +
                        std::string("\x00\x13\x4d", 3));
}

TEST_F(RecordOpsTest, FormLayoutAndSelectionEcho) {
  WriteData(kAnn);
  ASSERT_EQ(Run("aNew\r010101"), 255);
  EXPECT_EQ(Text(1, 17, 20), "New User Name : New ");
  EXPECT_EQ(Text(1, 20, 27), "Selection [A)bort S)ave] : ");
  ASSERT_EQ(Run("aNew\r010101xzs"), 255);
  EXPECT_EQ(Row(17), std::string(80, ' '));  // the form is cleared after the choice
  ASSERT_EQ(Run("e\r010101xz"), 255);
  EXPECT_EQ(Text(28, 20, 1), " ");  // x and z are not an answer
}

TEST_F(RecordOpsTest, LongNameIsStoredAsItsFirst35Characters) {
  WriteData(kAnn);
  const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
  EXPECT_EQ(Run("a" + forty + "\r010101sq"), 0);
  EXPECT_EQ(Data(), kAnn + RecordBytes(forty.substr(0, 35), 1, 1, 1));
}

TEST_F(RecordOpsTest, DeleteMovesTheLastRecordIntoThePlace) {
  struct Case {
    const char* keys;
    std::string after;
  } cases[] = {
      {"dq", kCyd + kBob},     // record 1 of 3
      {"ndq", kAnn + kCyd},    // record 2 of 3
      {"ldq", kAnn + kBob},    // the last: just cut off
      {"ddq", kCyd + kBob},    // a second D has no record to act on
      {"dedq", kCyd + kBob},   // nor has E
      {"dnxdq", kCyd + kBob},  // Next at the end reads nothing
      {"dfdq", kBob},          // First makes a record current again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteData(kThree);
    EXPECT_EQ(Run(c.keys), 0);
    EXPECT_EQ(Data(), c.after);
  }
}

TEST_F(RecordOpsTest, DeleteLeavesTheScreenThenNextAndPrevious) {
  WriteData(kThree);
  ASSERT_EQ(Run("d"), 255);
  EXPECT_EQ(RecordRow(), "Ann Archer| 7/ 3/65|1");  // no change on the screen
  WriteData(kThree);
  ASSERT_EQ(Run("dn"), 255);
  EXPECT_EQ(Text(1, 23, 12), "No More Name");
  // Previous shows the second-to-last record of what is left.
  WriteData(kThree);
  ASSERT_EQ(Run("dnxp"), 255);
  EXPECT_EQ(RecordRow(), "Cyd Charisse Long|24/12/40|1");

  WriteData(kThree);
  ASSERT_EQ(Run("ldp"), 255);
  EXPECT_EQ(RecordRow(), "Ann Archer| 7/ 3/65|1");
}

TEST_F(RecordOpsTest, AbortAfterDeleteShowsARecordThatIsInTheFile) {
  // After a delete the row showed the deleted record; the form's end shows
  // the record before the position (the last one), read from the file, with
  // its own number, and that record is then the current one.
  struct Case {
    const char* keys;  // up to the delete
    std::string data;
    const char* row;
  } cases[] = {
      {"d", kAnn + kBob + kCyd, "Bob Two| 1/12/ 5|2"},   // Cyd moved into slot 1
      {"ld", kAnn + kBob + kCyd, "Bob Two| 1/12/ 5|2"},  // the last one deleted
      {"nd", kAnn + kBob, "Ann Archer| 7/ 3/65|1"},      // Bob, the last
      {"d", kAnn, "| 0/ 0/ 0|0"},                        // the file is empty now
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteData(c.data);
    ASSERT_EQ(Run(std::string(c.keys) + "aSomeone\r010101a"), 255);
    EXPECT_EQ(RecordRow(), c.row);
  }
  // The record shown is current: D removes it, and nothing else.
  WriteData(kThree);
  EXPECT_EQ(Run("daSomeone\r010101adq"), 0);
  EXPECT_EQ(Data(), kCyd);
}

TEST_F(RecordOpsTest, DeleteOfTheOnlyRecordThenAddAgain) {
  WriteData(kAnn);
  EXPECT_EQ(Run("dq"), 0);
  EXPECT_EQ(Data(), "");
  WriteData(kAnn);
  EXPECT_EQ(Run("dflpedaZoe\r020304sq"), 0);
  EXPECT_EQ(Data(), RecordBytes("Zoe", 2, 3, 4).substr(0, 4) + kAnn.substr(4, 32) +
                        std::string("\x02\x03\x04", 3));
}

TEST_F(RecordOpsTest, EmptyFileCommandsDoNothingUntilAnAdd) {
  WriteData("");
  ASSERT_EQ(Run("xflped"), 255);
  EXPECT_EQ(Row(17), std::string(80, ' '));  // E drew no form
  // The empty record: no name, the date 0/0/0, number 0.
  EXPECT_EQ(Picture(Screen(), 12, 12),
            R"(                                     0/ 0/ 0               0
)");
  EXPECT_EQ(Data(), "");
  // Next says there is nothing more, and reads nothing.
  ASSERT_EQ(Run("xn"), 255);
  EXPECT_EQ(Text(1, 23, 12), "No More Name");
  // Abort keeps the empty row.
  ASSERT_EQ(Run("xaSomeone\r010101a"), 255);
  EXPECT_EQ(Text(37, 12, 8), " 0/ 0/ 0");
  EXPECT_EQ(Data(), "");

  EXPECT_EQ(Run("xaFirst Entry\r150678sq"), 0);
  EXPECT_EQ(Data(), RecordBytes("First Entry", 15, 6, 78));
  ASSERT_EQ(Run("xaFirst Entry\r150678s"), 255);  // now on file: refused
  EXPECT_EQ(Text(1, 25, 20), "Name already in file");
}

TEST_F(RecordOpsTest, EmptyFileAddThenMoves) {
  WriteData("");
  ASSERT_EQ(Run("xaFirst\r010101saSecond\r020202sfn"), 255);
  EXPECT_EQ(RecordRow(), "Second| 2/ 2/ 2|2");
  WriteData("");
  ASSERT_EQ(Run("xaFirst\r010101sdaSecond\r020202sp"), 255);
  EXPECT_EQ(RecordRow(), "Second| 2/ 2/ 2|1");
}

// The form's rows are cleared in the window in force: 79 columns after an
// append, all 80 after the duplicate message (whose colours are in force).
TEST_F(RecordOpsTest, FormIsClearedIn79Or80Columns) {
  WriteData(kAnn);
  ASSERT_EQ(Run("aNew\r010101s"), 255);
  for (int y = 17; y <= 21; ++y) {
    EXPECT_EQ(Attr(79, y), attr::kWhiteOnCyan) << y;
    EXPECT_EQ(Attr(80, y), attr::kBlackOnCyan) << y;
  }
  ASSERT_EQ(Run("aAnn Archer\r010101sx"), 255);
  for (int y = 17; y <= 21; ++y) {
    EXPECT_EQ(Attr(80, y), attr::kBlinkLightRedOnCyan) << y;
  }
}

// The name line's template is the line typed on the previous form, also
// one that was aborted.
TEST_F(RecordOpsTest, NameTemplateIsThePreviousFormsLine) {
  struct Case {
    std::string recall;  // the keys on the second form's name line
    std::string name;
  } cases[] = {
      {"\x06", "Zed Zulu"},
      {"\x04\x04", "Ze"},
      {"X\x06", "Xed Zulu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteData(kAnn);
    ASSERT_EQ(Run("aZed Zulu\r010101a"
                  "a" +
                  c.recall + "\r020202sq"),
              0);
    EXPECT_EQ(Data(), kAnn + static_cast<char>(c.name.size()) + c.name +
                          kAnn.substr(1 + c.name.size(), 35 - c.name.size()) + "\x02\x02\x02");
  }
}

}  // namespace
}  // namespace natal::testing
