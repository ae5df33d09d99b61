/*
 * Runs FindOrEnrolCaller for a remote caller and compares the bytes sent, the data file and the
 * log. A caller already on file gets the greeting header and nothing else. Others are asked
 * whether they will give a birth date, then for the date and a confirmation, and a No there starts
 * again from the first question. The record is appended and logged once the dialogue is complete,
 * and the header follows. Answers are typed ahead on the fake port or the local keyboard.
 */
#include "door/enrolment.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/program_exit.h"
#include "tests/door/door_fixture.h"
#include "tests/support/console_reading.h"

namespace natal::testing {
namespace {

constexpr std::string_view kHeader =
    "Birthday Greetings from the Tuesday \xF3 21-Dec-93, 14:05 \xF2\r\n \r\n";
constexpr std::string_view kQuestion =
    "Your Birth date was not found in the Data File !\r\n"
    "Do you like to reveal your Birth Date ? [Yes/No] : ";
// Starts with the echoed answer to kQuestion and ends with an open bracket; the eight characters
// of the date follow, and kConfirm closes the bracket.
constexpr std::string_view kDateQuestion = "Yes \r\nWhat is your birth date ? [DD/MM/YY] : [";
constexpr std::string_view kConfirm = "] \r\nDid you enter your birth date correctly ? [Yes/No] : ";

std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string all;
  for (std::string_view part : parts) all += part;
  return all;
}

// The search resumes one character after the start of a match, so overlapping matches would count
// too.
int Count(const std::string& text, std::string_view what) {
  int count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class EnrolmentTest : public DoorFixture {
 protected:
  // The name arrives in capitals, while records and log lines hold it as John Smith-Jones.
  EnrolmentTest() { MakeRemoteCaller("JOHN SMITH-JONES", /*graphics=*/false); }
  std::string DataFile() const { return dir_.ReadFile("Natal-K.Dat"); }
  std::string LogLine(std::string_view text) const {
    return "21-Dec-93 14:05  > John Smith-Jones " + std::string(text) + "\r\n";
  }
};

TEST_F(EnrolmentTest, KnownCallerSeesTheHeaderOnceAndNoQuestion) {
  // Year 99 goes with day and month 99, the mark of a caller who declined; such a caller is on
  // file and must not be asked again.
  for (int year : {65, 99}) {
    SCOPED_TRACE(year);
    port_->sent.clear();
    const int day_month = year == 99 ? 99 : 21;
    WriteDataFile({MakeRecord("Ann", 1, 1, 50),
                   MakeRecord("John Smith-Jones", day_month, day_month, year),
                   MakeRecord("Bob", 2, 2, 60)});
    const std::string before = DataFile();
    FindOrEnrolCaller(run_);
    EXPECT_EQ(Sent(), kHeader);
    EXPECT_EQ(DataFile(), before);
    EXPECT_EQ(run_.data.Position(), 0);
    EXPECT_EQ(SystemLog(), "");
    // Closed so that the next round opens the file it has just rewritten.
    run_.data.Close();
  }
}

TEST_F(EnrolmentTest, UnknownCallerGivesADateAndIsAppended) {
  // The second record differs from the caller's stored name in case alone and must not count as a
  // match.
  WriteDataFile({MakeRecord("Ann", 1, 1, 50), MakeRecord("JOHN SMITH-JONES", 3, 4, 55)});
  // Keys outside each set are dropped unechoed: q and x at the questions, a
  // 4 as the day's first digit, a 2 as the month's.
  port_->Type("qy421212x65xy");
  // Without the dropped keys the input is y, 2, 1, 1, 2, 6, 5, y, which gives 21/12/65 and a
  // confirmation.
  FindOrEnrolCaller(run_);
  EXPECT_EQ(Sent(), Cat({kHeader, kQuestion, kDateQuestion, "21/12/65", kConfirm, "Yes\r\n \r\n",
                         kHeader}));
  EXPECT_EQ(DataFile().substr(2 * kBirthdayRecordSize),
            RecordBytes("John Smith-Jones", 21, 12, 65));
  EXPECT_EQ(SystemLog(), LogLine("new user to Wickwell v4.35"));
  EXPECT_EQ(io_.caller.caller_name, "John Smith-Jones");
  EXPECT_EQ(run_.data.Position(), 0);
}

// The sysop's extended keys are no answers, whatever their scan codes: an
// N, a 3 and a Y among them here.
TEST_F(EnrolmentTest, ExtendedLocalKeysAreNoAnswersNorDigits) {
  WriteDataFile({MakeRecord("Ann", 1, 1, 50)});
  // The length is given because the text contains zero bytes: three pairs of a 0 and a scan code,
  // plus y, 211265 and y, make 14. The 3 stands in a literal of its own, as \03 would be one octal
  // escape.
  keyboard_.Type(
      std::string("\0Ny\0"
                  "3"
                  "211265\0Yy",
                  14));
  FindOrEnrolCaller(run_);
  EXPECT_EQ(Sent(), Cat({kHeader, kQuestion, kDateQuestion, "21/12/65", kConfirm, "Yes\r\n \r\n",
                         kHeader}));
  EXPECT_EQ(DataFile().substr(kBirthdayRecordSize), RecordBytes("John Smith-Jones", 21, 12, 65));
}

TEST_F(EnrolmentTest, AnswersComeInLightCyan) {
  io_.caller.graphics = true;
  // Without a data file no header comes first, so the sent bytes begin with the question.
  std::filesystem::remove(dir_.path() + "/Natal-K.Dat");
  port_->Type("n");
  FindOrEnrolCaller(run_);
  const std::string cyan = "\x1b[0;1;36;40m";
  const std::string white = "\x1b[0;1;37;40m";
  const std::string expected =
      "Your Birth date was not found in the Data File !\r\n"
      "Do you like to reveal your Birth Date ? [" +
      cyan + "Yes/No" + white + "] : " + cyan + "No" + white + " \r\n";
  EXPECT_EQ(Sent().substr(0, expected.size()), expected);
}

TEST_F(EnrolmentTest, ThreeRetriesThenYesAppendOneRecordAndLogOnce) {
  WriteDataFile({MakeRecord("Ann", 1, 1, 50)});
  port_->Type(
      "y111111n"
      "y221222n"
      "y010180n"
      "y311299y");
  FindOrEnrolCaller(run_);
  // No blank follows this No, unlike the one that declines the first question.
  const std::string retry = "No\r\n";
  EXPECT_EQ(Sent(),
            Cat({kHeader,       kQuestion,     kDateQuestion,  "11/11/11", kConfirm,  retry,
                 kQuestion,     kDateQuestion, "22/12/22",     kConfirm,   retry,     kQuestion,
                 kDateQuestion, "01/01/80",    kConfirm,       retry,      kQuestion, kDateQuestion,
                 "31/12/99",    kConfirm,      "Yes\r\n \r\n", kHeader}));
  EXPECT_EQ(Count(Sent(), "Your Birth date was not found"), 4);
  // Everything after Ann's record is compared, so a record left by one of the three rejected dates
  // would show up here.
  EXPECT_EQ(DataFile().substr(kBirthdayRecordSize), RecordBytes("John Smith-Jones", 31, 12, 99));
  EXPECT_EQ(SystemLog(), LogLine("new user to Wickwell v4.35"));
  // The local retry starts in the left half, at row 10.
  EXPECT_EQ(console_->model().window(), (Rect{1, 10, 39, 25}));
}

TEST_F(EnrolmentTest, DeclineStoresTheNotRevealedMark) {
  WriteDataFile({MakeRecord("Ann", 1, 1, 50)});
  port_->Type("N");
  FindOrEnrolCaller(run_);
  // The 57 blanks are for the local screen only.
  EXPECT_EQ(Sent(), Cat({kHeader, kQuestion, "No \r\n \r\n", kHeader}));
  EXPECT_EQ(DataFile().substr(kBirthdayRecordSize), RecordBytes("John Smith-Jones", 99, 99, 99));
  EXPECT_EQ(SystemLog(), LogLine("new user to Wickwell v4.35") + LogLine("no Reveal birth date!"));
}

TEST_F(EnrolmentTest, AMissingFileIsCreatedAndAskedWithoutAHeaderFirst) {
  std::filesystem::remove(dir_.path() + "/Natal-K.Dat");
  // Zeros pass as day, month and year: the dialogue does not test whether the date exists.
  port_->Type("y000000y");
  FindOrEnrolCaller(run_);
  EXPECT_EQ(Sent(), Cat({kQuestion, kDateQuestion, "00/00/00", kConfirm, "Yes\r\n \r\n", kHeader}));
  EXPECT_EQ(DataFile(), RecordBytes("John Smith-Jones", 0, 0, 0));
  EXPECT_EQ(run_.data.Position(), 0);
}

TEST_F(EnrolmentTest, AnInterruptedDialogueLeavesNoRecord) {
  WriteDataFile({MakeRecord("Ann", 1, 1, 50)});
  port_->Type("y2112");
  // kDateQuestion takes 46 of the last 50 bytes, so the carrier drops four characters into the
  // date, after 21/1.
  port_->drop_carrier_after = static_cast<long>(kHeader.size() + kQuestion.size() + 50);
  EXPECT_THROW(FindOrEnrolCaller(run_), ProgramExit);
  EXPECT_EQ(DataFile(), RecordBytes("Ann", 1, 1, 50));
}

TEST_F(EnrolmentTest, AnUnusableDataFileEndsWithCodeOne) {
  std::filesystem::remove(dir_.path() + "/Natal-K.Dat");
  // A directory under the file's name makes opening fail, where a missing file would simply be
  // created.
  std::filesystem::create_directory(dir_.path() + "/Natal-K.Dat");
  int code = -1;
  try {
    FindOrEnrolCaller(run_);
  } catch (const ProgramExit& end) {
    code = end.code;
  }
  EXPECT_EQ(code, 1);
  // The error is for the local screen; the caller receives nothing.
  EXPECT_EQ(Sent(), "");
  const ConsoleModel& screen = console_->model();
  EXPECT_EQ(RowText(screen, 1).substr(0, 32), "\xFE Error opening file Natal-K.Dat");
  EXPECT_EQ(RowText(screen, 2).substr(0, 20), "\xFE Correct and rerun ");
}

}  // namespace
}  // namespace natal::testing
