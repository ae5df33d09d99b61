// Natal-K --bulletin DIR as its readers meet it: the files in the host's
// directory, the ANSI file as a BBS shows it (rendered by ansilove, beside
// the door's own greeting lines rendered the same way), the page in a real
// browser (Debian's chromium, headless: its DOM and a screenshot), and the
// ways a sysop's setup can be wrong.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/birthday_bytes.h"
#include "tests/support/door_harness.h"
#include "tests/support/png_picture.h"

namespace natal::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kFakeTimeLibrary[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
// Wednesday 10 March 2027, the day every case here is run on.
constexpr char kToday[] = "2027-03-10 12:00:00";
constexpr char kHostileName[] = "<b>Tom</b> & \"Jo\" 'x'";
constexpr char kWhiteSequence[] = "\x1b[0;1;37;40m";
constexpr char kYellowSequence[] = "\x1b[0;1;33;40m";

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The caller's clock set by libfaketime; the monotonic clock stays true so
// the door's pauses last as long.
std::vector<std::string> DateEnvironment() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {"LD_PRELOAD=" + std::string(kFakeTimeLibrary), "FAKETIME=@" + std::string(kToday),
          "FAKETIME_DONT_FAKE_MONOTONIC=1",
          "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};
}

bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

class BulletinTest : public ::testing::Test {
 protected:
  BulletinTest() {
    board_.WriteConfig("", "", "Test BBS");
    board_.WriteDoorFile(
        "Natal-K.Dat",
        RecordBytes("Ann Lee", 10, 3, 65) + RecordBytes("Not Told", 99, 99, 99) +
            RecordBytes("Cid Roe", 12, 3, 80) + RecordBytes(kHostileName, 10, 3, 99) +
            RecordBytes("Feb Thirty", 30, 2, 70) + RecordBytes("Old Friend", 10, 3, 56) +
            RecordBytes("Dan Poe", 17, 3, 0) + RecordBytes("Too Late", 18, 3, 0));
    fs::create_directory(out_dir());
  }
  std::string out_dir() const { return board_.root() + "/out"; }

  // Natal-K with `args`, started in the board's root with umask 022 and
  // standard output and error as pipes; its exit code, and LocalOutput()
  // for what it wrote on them.
  int RunBulletin(const std::vector<std::string>& args, std::string* output = nullptr,
                  const std::string& before_exec = "") {
    DoorOptions options;
    options.com = 0;
    options.piped_stdio = true;
    options.working_directory = board_.root();
    options.env = DateEnvironment();
    std::string line = "umask 022; " + before_exec + " exec \"$0\" \"$@\"";
    options.command = {"sh", "-c", line, NatalKPath()};
    options.command.insert(options.command.end(), args.begin(), args.end());
    DoorProcess door(board_, options);
    const int code = door.WaitForExit(kRunLimit);
    if (output != nullptr) *output = door.LocalOutput();
    return code;
  }

  // A shell line run in the board's root, bounded; its exit code.
  int RunShell(const std::string& line) {
    DoorOptions options;
    options.com = 0;
    options.piped_stdio = true;
    options.working_directory = board_.root();
    options.command = {"sh", "-c", "exec timeout 90 " + line};
    DoorProcess process(board_, options);
    const int code = process.WaitForExit(120s);
    if (code != 0) ADD_FAILURE() << line << ": " << process.LocalOutput();
    return code;
  }

  DoorBoard board_;
};

TEST_F(BulletinTest, WritesTheThreeFilesWholeAndLeavesNothingElse) {
  if (access(kFakeTimeLibrary, R_OK) != 0) GTEST_SKIP() << kFakeTimeLibrary << " is missing";
  // Last night's files, one of them read-only, and a file a killed run
  // left behind (its process is gone).
  std::ofstream(out_dir() + "/BIRTHDAY.ANS") << "old";
  fs::permissions(out_dir() + "/BIRTHDAY.ANS", fs::perms::owner_read);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  std::ofstream(out_dir() + "/BIRTHDAY.ASC.new-" + std::to_string(gone) + "-0") << "torn";
  const std::string data_before = board_.ReadDoorFile("Natal-K.Dat");

  // DIR relative to the directory the door is started in, as the host sees it.
  std::string output;
  EXPECT_EQ(RunBulletin({"--bulletin", "out", "--dir", "door"}, &output), 0);
  EXPECT_EQ(output, "");
  EXPECT_EQ(Listing(out_dir()),
            (std::set<std::string>{"BIRTHDAY.ANS", "BIRTHDAY.ASC", "birthday.html"}));
  for (const char* name : {"BIRTHDAY.ANS", "BIRTHDAY.ASC", "birthday.html"}) {
    struct stat st {};
    ASSERT_EQ(stat((out_dir() + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
  }
  EXPECT_EQ(ReadFile(out_dir() + "/BIRTHDAY.ASC"),
            "Birthday Greetings from Test BBS, Wednesday \xF3 10-Mar-27 \xF2\r\n"
            " \r\n"
            "\xAE Happy Birthday to Ann Lee, 62 years old ! \xAF\r\n"
            "\xAE Happy Birthday to <b>Tom</b> & \"Jo\" 'x', 28 years old ! \xAF\r\n"
            "\xAE Happy Birthday to Old Friend, 71 years Old ! \xAF\r\n"
            " \r\n"
            "In the next seven days:\r\n"
            "Friday    12-Mar-27  Cid Roe, 47 years old !\r\n"
            "Wednesday 17-Mar-27  Dan Poe, 27 years old !\r\n");
  const std::string ansi = ReadFile(out_dir() + "/BIRTHDAY.ANS");
  EXPECT_TRUE(ansi.starts_with(std::string(kWhiteSequence) + "Birthday Greetings from Test BBS"))
      << ansi;
  EXPECT_TRUE(ansi.ends_with("\x1b[0m")) << ansi;
  // The bulletin only reads the door directory.
  EXPECT_EQ(board_.ReadDoorFile("Natal-K.Dat"), data_before);
  EXPECT_EQ(Listing(board_.door_dir()), (std::set<std::string>{"Natal-K.Cfg", "Natal-K.Dat"}));
}

TEST_F(BulletinTest, AFullDiskLeavesTheFilesAlreadyWrittenWholeAndTheRestAsTheyWere) {
  if (access(kFakeTimeLibrary, R_OK) != 0) GTEST_SKIP() << kFakeTimeLibrary << " is missing";
  std::ofstream(out_dir() + "/birthday.html") << "yesterday";
  // Files of at most 2 x 512 bytes: the ANSI and the plain file fit, the page does not.
  std::string output;
  EXPECT_EQ(
      RunBulletin({"--dir", "door", "--bulletin", "out"}, &output, "trap '' XFSZ; ulimit -f 2;"),
      101);
  EXPECT_EQ(output, "Runtime error 101: short write (disk full?): out/birthday.html\n");
  EXPECT_EQ(Listing(out_dir()),
            (std::set<std::string>{"BIRTHDAY.ANS", "BIRTHDAY.ASC", "birthday.html"}));
  EXPECT_EQ(ReadFile(out_dir() + "/birthday.html"), "yesterday");
  EXPECT_TRUE(ReadFile(out_dir() + "/BIRTHDAY.ASC").ends_with("Dan Poe, 27 years old !\r\n"));
  EXPECT_TRUE(ReadFile(out_dir() + "/BIRTHDAY.ANS").ends_with("\x1b[0m"));
}

TEST_F(BulletinTest, ASetupItCannotUseIsOneLineAndItsExitCode) {
  if (access(kFakeTimeLibrary, R_OK) != 0) GTEST_SKIP() << kFakeTimeLibrary << " is missing";
  std::ofstream(board_.root() + "/plain-file") << "x";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string line;
  };
  const Case cases[] = {
      {{"--dir", "door", "--bulletin", "missing"},
       6,
       "Cannot use the bulletin directory missing: No such file or directory\n"},
      {{"--dir", "door", "--bulletin", "plain-file"},
       6,
       "Cannot use the bulletin directory plain-file: Not a directory\n"},
      {{"--dir", "nowhere", "--bulletin", "out"},
       6,
       "Cannot change to the door directory nowhere: No such file or directory\n"},
      {{"--dir", "out", "--bulletin", "out"},
       1,
       "Error opening file Natal-K.Dat (file not found): no bulletin written; the door "
       "directory holds it (--dir DIR)\n"},
      // As every option without its value: the door's usage line.
      {{"--dir", "door", "--bulletin"},
       5,
       "--bulletin needs the directory for the bulletin files\r\n"},
      {{"ON", "--bulletin", "out", "--dir", "door"},
       5,
       "--bulletin only writes the bulletin files: it takes no ON (run the door without "
       "--bulletin)\n"},
      {{"--dir", "door", "--bulletin", "out", "-D", "DOOR32.SYS"},
       5,
       "--bulletin only writes the bulletin files: it takes no -D (run the door without "
       "--bulletin)\n"},
      // A host's extra words are passed over, each told.
      {{"--dir", "door", "--bulletin", "out", "--node", "1"},
       0,
       "Natal-K --bulletin ignored the argument --node: it takes no other\n"
       "Natal-K --bulletin ignored the argument 1: it takes no other\n"},
      {{"--dir", "door", "--bulletin", "out", "/C"},
       5,
       "--bulletin only writes the bulletin files: it takes no /C (run the door without "
       "--bulletin)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::string output;
    EXPECT_EQ(RunBulletin(c.args, &output), c.code);
    EXPECT_EQ(output, c.line);
    EXPECT_EQ(Listing(out_dir()).empty(), c.code != 0);
    fs::remove_all(out_dir());
    fs::create_directory(out_dir());
  }
}

TEST_F(BulletinTest, ADirectoryThisUserMayNotWriteIsOneLineAndExitCodeSix) {
  DoorOptions options;
  options.com = 0;
  options.piped_stdio = true;
  options.as_nobody = true;  // root writes whatever the mode
  options.args = {"--dir", board_.door_dir(), "--bulletin", out_dir()};
  fs::permissions(out_dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(board_.door_dir() + "Natal-K.Dat", fs::perms::others_read, fs::perm_options::add);
  DoorProcess door(board_, options);
  if (!door.skip_reason().empty()) GTEST_SKIP() << door.skip_reason();
  EXPECT_EQ(door.WaitForExit(kRunLimit), 6);
  EXPECT_EQ(door.LocalOutput(),
            "Cannot write into the bulletin directory " + out_dir() +
                ": Permission denied (this program runs as user nobody, who needs write access "
                "to the directory)\n");
  EXPECT_TRUE(Listing(out_dir()).empty());
}

// The greeting block of what an ANSI caller received: from the first
// yellow guillemet to the white line holding one space that follows the
// greetings.
std::string GreetingBlock(const std::string& received) {
  const std::size_t from = received.find(std::string(kYellowSequence) + "\xAE");
  const std::size_t to = received.find(std::string(kWhiteSequence) + " \r\n", from);
  if (from == std::string::npos || to == std::string::npos) return {};
  return received.substr(from, to - from);
}

// The rows of text `first` to `first + count` of an ansilove picture.
std::vector<Rgb> TextRows(const PngPicture& picture, int first, int count) {
  constexpr int kRowHeight = 16;
  const auto begin = picture.pixels.begin() + first * kRowHeight * picture.width;
  return std::vector<Rgb>(begin, begin + count * kRowHeight * picture.width);
}

TEST_F(BulletinTest, TheAnsiFileShowsTheDoorsOwnGreetingLines) {
  if (access(kFakeTimeLibrary, R_OK) != 0) GTEST_SKIP() << kFakeTimeLibrary << " is missing";
  if (!Installed("ansilove")) GTEST_SKIP() << "ansilove is missing (tools/install-deps.sh)";
  ASSERT_EQ(RunBulletin({"--dir", "door", "--bulletin", "out"}), 0);

  // The door run of an ANSI caller on the same day.
  board_.WriteConfig();
  board_.WriteHostFiles("Ann Lee", 0, {"Ann Lee"});
  board_.WriteDropFile(
      DropFile{.port = "COM1", .first_name = "ANN", .last_name = "LEE", .graphics = "1"});
  DoorOptions options;
  options.env = DateEnvironment();
  DoorProcess door(board_, options);
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0);
  const std::string block = GreetingBlock(door.CallerReceived());
  ASSERT_EQ(CountOf(block, "Happy Birthday to "), 3) << door.CallerReceived();
  std::ofstream(board_.root() + "/door.ans", std::ios::binary) << block;

  ASSERT_EQ(RunShell("ansilove -q -o door.png door.ans"), 0);
  ASSERT_EQ(RunShell("ansilove -q -o bulletin.png out/BIRTHDAY.ANS"), 0);
  const std::optional<PngPicture> doors = ReadPng(board_.root() + "/door.png");
  const std::optional<PngPicture> bulletin = ReadPng(board_.root() + "/bulletin.png");
  ASSERT_TRUE(doors && bulletin);
  ASSERT_EQ(doors->width, bulletin->width);
  // The bulletin's greetings stand under its title and the line of one
  // space, pixel for pixel as the caller's screen shows them.
  EXPECT_TRUE(TextRows(*doors, 0, 3) == TextRows(*bulletin, 2, 3));
  // Not two empty pictures: the first column of a greeting is a yellow «.
  bool yellow = false;
  for (int y = 2 * 16; y < 3 * 16; ++y) {
    for (int x = 0; x < 8; ++x) yellow |= bulletin->At(x, y) == Rgb{0xFF, 0xFF, 0x55};
  }
  EXPECT_TRUE(yellow);
}

// What a reader sees of a pixel of the page: black, or the colour of the
// text it belongs to (smoothed edges are darker shades of it).
enum class Ink { kBlack, kWhite, kYellow, kOther };

Ink InkOf(Rgb pixel) {
  const int r = pixel.r, g = pixel.g, b = pixel.b;
  const int top = std::max({r, g, b});
  if (top < 48) return Ink::kBlack;
  if (std::abs(r - g) <= top / 8 && std::abs(g - b) <= top / 8) return Ink::kWhite;
  if (std::abs(r - g) <= top / 8 && b < top * 3 / 5) return Ink::kYellow;
  return Ink::kOther;
}

// The rows holding any ink, as [first, last] bands: one per line of text.
std::vector<std::pair<int, int>> TextBands(const PngPicture& picture) {
  std::vector<std::pair<int, int>> bands;
  bool in_band = false;
  for (int y = 0; y < picture.height; ++y) {
    bool inked = false;
    for (int x = 0; x < picture.width && !inked; ++x)
      inked = InkOf(picture.At(x, y)) != Ink::kBlack;
    if (inked && !in_band) bands.push_back({y, y});
    if (inked) bands.back().second = y;
    in_band = inked;
  }
  return bands;
}

// The brightest pixel of columns `x0` to `x1` in a band of text rows: the
// middle of a stroke, where the colour is the text's own.
Rgb BrightestIn(const PngPicture& picture, int x0, int x1, std::pair<int, int> band) {
  Rgb brightest;
  for (int y = band.first; y <= band.second; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const Rgb pixel = picture.At(x, y);
      if (pixel.r + pixel.g + pixel.b > brightest.r + brightest.g + brightest.b) brightest = pixel;
    }
  }
  return brightest;
}

// The page's text as the DOM holds it: the serialised DOM less its tags,
// its character references read back.
std::string DomText(const std::string& dom) {
  const std::size_t body = dom.find("<body");
  std::string text;
  bool in_tag = false;
  for (std::size_t i = body == std::string::npos ? 0 : body; i < dom.size(); ++i) {
    if (dom[i] == '<') in_tag = true;
    if (!in_tag) text.push_back(dom[i]);
    if (dom[i] == '>') in_tag = false;
  }
  const std::pair<std::string, std::string> references[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                            {"&quot;", "\""}, {"&#39;", "'"},
                                                            {"&nbsp;", " "},  {"&amp;", "&"}};
  for (const auto& [reference, character] : references) {
    for (std::size_t at; (at = text.find(reference)) != std::string::npos;) {
      text.replace(at, reference.size(), character);
    }
  }
  return text;
}

TEST_F(BulletinTest, ThePageInABrowserShowsTheGreetingsAndTheWeekAsTyped) {
  if (access(kFakeTimeLibrary, R_OK) != 0) GTEST_SKIP() << kFakeTimeLibrary << " is missing";
  if (!Installed("chromium")) GTEST_SKIP() << "chromium is missing (tools/install-deps.sh)";
  ASSERT_EQ(RunBulletin({"--dir", "door", "--bulletin", "out"}), 0);
  // Its own profile, so browsers of parallel tests never share one.
  const std::string browser =
      "chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir=profile "
      "--window-size=800,400 ";
  const std::string page = "file://" + out_dir() + "/birthday.html";
  ASSERT_EQ(RunShell("sh -c '" + browser + "--dump-dom " + page + " > dom.html 2> /dev/null'"), 0);
  ASSERT_EQ(RunShell(browser + "--screenshot=shot.png " + page), 0);

  const std::string dom = ReadFile(board_.root() + "/dom.html");
  const std::string text = DomText(dom);
  for (const char* line : {
           "Birthday Greetings from Test BBS, Wednesday \u2264 10-Mar-27 \u2265\n",
           "\n\u00AB Happy Birthday to Ann Lee, 62 years old ! \u00BB\n",
           "\n\u00AB Happy Birthday to <b>Tom</b> & \"Jo\" 'x', 28 years old ! \u00BB\n",
           "\n\u00AB Happy Birthday to Old Friend, 71 years Old ! \u00BB\n",
           "\nIn the next seven days:\n",
           "\nFriday    12-Mar-27  Cid Roe, 47 years old !\n",
           "\nWednesday 17-Mar-27  Dan Poe, 27 years old !\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  for (const char* never : {"Not Told", "Feb Thirty", "Too Late"}) {
    EXPECT_EQ(text.find(never), std::string::npos) << never;
  }
  // The name stayed text: the DOM has no element of it.
  EXPECT_EQ(dom.find("<b>"), std::string::npos) << dom;
  EXPECT_EQ(CountOf(dom, "<span"), CountOf(ReadFile(out_dir() + "/birthday.html"), "<span"));

  const std::optional<PngPicture> shot = ReadPng(board_.root() + "/shot.png");
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->At(0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(shot->At(shot->width - 1, shot->height - 1), (Rgb{0, 0, 0}));
  // Title, three greetings, the week's heading and its two lines.
  const std::vector<std::pair<int, int>> bands = TextBands(*shot);
  ASSERT_EQ(bands.size(), 7u);
  for (std::size_t line = 1; line <= 3; ++line) {
    SCOPED_TRACE(line);
    int leftmost = shot->width, rightmost = -1, white = 0, other = 0;
    for (int y = bands[line].first; y <= bands[line].second; ++y) {
      for (int x = 0; x < shot->width; ++x) {
        const Ink ink = InkOf(shot->At(x, y));
        if (ink == Ink::kBlack) continue;
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
        white += ink == Ink::kWhite;
        other += ink == Ink::kOther;
      }
    }
    // The guillemets at either end in yellow, the text between in white.
    EXPECT_EQ(InkOf(BrightestIn(*shot, leftmost, leftmost + 6, bands[line])), Ink::kYellow);
    EXPECT_EQ(InkOf(BrightestIn(*shot, rightmost - 6, rightmost, bands[line])), Ink::kYellow);
    EXPECT_GT(white, 100);
    EXPECT_EQ(other, 0);
  }
}

}  // namespace
}  // namespace natal::testing
