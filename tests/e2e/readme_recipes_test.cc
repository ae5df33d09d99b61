// The README's door lines and board recipes, taken from README.md and run
// word for word as a host runs them: split at spaces and started directly,
// and through sh -c, from a directory of the host's own with the drop file
// relative to it. Only the paths are put in: /srv/doors/natal and
// /srv/qbbs become a temporary board's, %f the host's drop file.
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/door_harness.h"

namespace natal::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Readme() {
  std::ifstream in(std::string(NATAL_SOURCE_DIR) + "/README.md", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of each ```sh block between the heading `from` and the text
// `to`, without their indentation.
std::vector<std::vector<std::string>> FencedBlocks(const std::string& from, const std::string& to) {
  const std::string text = Readme();
  const std::size_t begin = text.find(from);
  const std::size_t end = text.find(to, begin);
  std::istringstream section(text.substr(begin, end - begin));
  std::vector<std::vector<std::string>> blocks;
  bool inside = false;
  for (std::string line; std::getline(section, line);) {
    line.erase(0, line.find_first_not_of(' '));
    if (line.starts_with("```")) {
      inside = !inside && line == "```sh";
      if (inside) blocks.emplace_back();
    } else if (inside) {
      blocks.back().push_back(line);
    }
  }
  return blocks;
}

std::vector<std::string> SplitAtSpaces(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

void Replace(std::string& text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// One door line of the recipes, and how the host runs it.
struct HostLine {
  std::string line;
  bool through_shell;
};

std::vector<HostLine> HostLines() {
  std::vector<HostLine> lines;
  for (const auto& block :
       FencedBlocks("## Running the door from a Linux BBS host", "**Several nodes.**")) {
    for (const std::string& line : block) {
      // A line with shell syntax is a shell's; a plain one works both ways.
      lines.push_back({line, true});
      if (!line.starts_with("exec ")) lines.push_back({line, false});
    }
  }
  return lines;
}

class ReadmeBoard {
 public:
  ReadmeBoard() { fs::create_directories(host_dir() + "/node1"); }
  std::string host_dir() const { return board.root() + "/host"; }
  std::string Substituted(std::string line, const std::string& device = "") const {
    Replace(line, "/srv/doors/natal", board.root() + "/door");
    Replace(line, "/srv/qbbs", board.root() + "/qbbs");
    Replace(line, "%f", drop_path);
    if (!device.empty()) Replace(line, "/dev/ttyUSB0", device);
    return line;
  }
  DoorOptions AsHost(const std::string& line, bool through_shell) const {
    DoorOptions options;
    options.command =
        through_shell ? std::vector<std::string>{"sh", "-c", line} : SplitAtSpaces(line);
    options.working_directory = host_dir();
    options.env.push_back("PATH=" + fs::path(NatalKPath()).parent_path().string() +
                          ":/usr/bin:/bin");
    return options;
  }
  // The host's drop file in its node folder; %f is its path relative to
  // the host's directory.
  void WriteDrop(const std::string& name, const std::string& text) {
    drop_path = "node1/" + name;
    std::ofstream(host_dir() + "/" + drop_path, std::ios::binary) << text;
  }
  DoorBoard board;
  std::string drop_path;
};

class HostLineTest : public ::testing::TestWithParam<HostLine> {};

void PrintTo(const HostLine& recipe, std::ostream* out) {
  *out << (recipe.through_shell ? "sh -c: " : "split: ") << recipe.line;
}

TEST_P(HostLineTest, RunsTheCallAsTheHostStartsIt) {
  const HostLine& recipe = GetParam();
  ReadmeBoard readme;
  DoorBoard& board = readme.board;
  board.WriteConfig("\r");  // a board without QuickBBS
  board.WriteBirthdayFileWith("Ann Lee");
  const bool on_stdio = recipe.line.find("NATAL_COM1=stdio") != std::string::npos;
  const bool on_device = recipe.line.find("/dev/ttyUSB0") != std::string::npos;
  const bool dorinfo = on_device || recipe.line.find("telnet:3") != std::string::npos;
  if (dorinfo) {
    readme.WriteDrop("DORINFO1.DEF", DropFileText(DropFile{}));
  } else {
    readme.WriteDrop("DOOR32.SYS", Door32Text(Door32Sys{.comm_type = 1}));
  }
  int device_master = -1;
  std::string device;
  if (on_device) {
    int slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&device_master, &slave, name, nullptr, nullptr), 0);
    close(slave);
    device = name;
  }
  const std::string line = readme.Substituted(recipe.line, device);
  DoorOptions options = readme.AsHost(line, recipe.through_shell);
  options.line_mode = "";  // the line names the caller's line itself
  options.line_fd = 3;
  if (on_stdio || on_device) options.com = 0;
  DoorProcess door(board, options);
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0) << line << "\n" << door.LocalOutput();
  std::string caller = on_stdio ? door.LocalOutput() : door.CallerReceived();
  if (on_device) {
    fcntl(device_master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = read(device_master, buffer, sizeof buffer)) > 0;) caller.append(buffer, n);
    close(device_master);
  }
  EXPECT_NE(caller.find("Welcome to"), std::string::npos) << line << "\n" << caller;
  EXPECT_NE(caller.find(kGoodbye), std::string::npos) << line << "\n" << caller;
  EXPECT_TRUE(board.ReadDoorFile("Natal-K.Log").ends_with(kAnnLeeLogin)) << line;
  if (line.find(">/dev/null") != std::string::npos) {
    // The host's own terminal shows nothing of the door's screen.
    EXPECT_EQ(door.LocalOutput(), "") << line;
  }
}

std::string LineName(const ::testing::TestParamInfo<HostLine>& info) {
  return "line_" + std::to_string(info.index) + (info.param.through_shell ? "_sh" : "_split");
}

INSTANTIATE_TEST_SUITE_P(Readme, HostLineTest, ::testing::ValuesIn(HostLines()), LineName);

TEST(ReadmeRecipes, EveryRecipeNamesTheDoorDirectoryAndTheDropFile) {
  const std::vector<HostLine> lines = HostLines();
  ASSERT_GE(lines.size(), 4u) << "no door lines found in README.md";
  for (const HostLine& recipe : lines) {
    EXPECT_NE(recipe.line.find("Natal-K --dir /srv/doors/natal -D %f"), std::string::npos)
        << recipe.line;
  }
}

// The board recipes: the lines before the last run as one shell script
// from an empty directory, then the last one as the host's door line.
class BoardRecipe : public ::testing::Test {
 protected:
  std::vector<std::string> Block(int index) {
    const auto blocks = FencedBlocks("### A board from scratch", "### Platform choices");
    EXPECT_EQ(blocks.size(), 2u);
    return blocks.size() == 2 ? blocks[index] : std::vector<std::string>{};
  }
  // Runs the setup lines; the board's door directory does not exist before.
  void SetUp(const std::vector<std::string>& block) {
    fs::remove_all(readme_.board.root() + "/door");
    const std::string empty = readme_.board.root() + "/empty";
    fs::create_directories(empty);
    std::string script;
    for (std::size_t i = 0; i + 1 < block.size(); ++i) {
      script += readme_.Substituted(block[i]) + "\n";
    }
    DoorOptions options = readme_.AsHost(script, true);
    options.working_directory = empty;
    options.com = 0;
    options.piped_stdio = true;
    DoorProcess setup(readme_.board, options);
    ASSERT_EQ(setup.WaitForExit(kRunLimit), 0) << script << setup.LocalOutput();
    EXPECT_TRUE(fs::is_empty(empty));
    struct stat dir {};
    ASSERT_EQ(stat((readme_.board.root() + "/door").c_str(), &dir), 0);
    EXPECT_EQ(dir.st_mode & 07777, 0755u);
    EXPECT_EQ(dir.st_uid, geteuid());
    struct stat cfg {};
    ASSERT_EQ(stat((readme_.board.door_dir() + "Natal-K.Cfg").c_str(), &cfg), 0);
    EXPECT_EQ(cfg.st_mode & 07777, 0644u);
  }
  ReadmeBoard readme_;
};

TEST_F(BoardRecipe, Door32HostsBoardFromNothing) {
  const std::vector<std::string> block = Block(0);
  ASSERT_FALSE(block.empty());
  SetUp(block);
  EXPECT_EQ(readme_.board.ReadDoorFile("Natal-K.Cfg"), "\r\n\r\nMy BBS\r\n\r\n");
  readme_.WriteDrop("DOOR32.SYS", Door32Text(Door32Sys{.comm_type = 1}));
  DoorOptions options = readme_.AsHost(readme_.Substituted(block.back()), false);
  options.line_mode = "";
  options.line_fd = 3;
  DoorProcess door(readme_.board, options);
  // A caller the new board does not know: asked once, then greeted.
  ASSERT_TRUE(door.WaitForCaller("] : ", 10s)) << door.CallerReceived();
  door.CallerTypes("y");
  ASSERT_TRUE(door.WaitForCaller("] : [", 10s));
  door.CallerTypes("211265");
  ASSERT_TRUE(door.WaitForCaller("correctly ? [", 10s));
  door.CallerTypes("y");
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0) << door.LocalOutput();
  const std::string log = readme_.board.ReadDoorFile("Natal-K.Log");
  EXPECT_NE(log.find("\"NATAL-K.CFG\" fixed at"), std::string::npos) << log;
  EXPECT_NE(log.find("  > Ann Lee new user to Wickwell v4.35\r\n"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with(kAnnLeeLogin)) << log;
  EXPECT_TRUE(fs::is_empty(readme_.board.qbbs_dir()));
}

TEST_F(BoardRecipe, QuickBbsBoardFromNothing) {
  const std::vector<std::string> block = Block(1);
  ASSERT_FALSE(block.empty());
  readme_.board.WriteHostFiles("Sysop", 0, {"Sysop"});
  SetUp(block);
  EXPECT_EQ(readme_.board.ReadDoorFile("Natal-K.Cfg"), "Q:\\\r\nA1\r\nMy BBS\r\n\r\n");
  readme_.board.WriteDropFile(DropFile{});
  readme_.board.WriteBirthdayFileWith("Ann Lee");
  // The caller's line stands in for /dev/ttyS0 (NATAL_COM1 from the harness).
  DoorProcess door(readme_.board, readme_.AsHost(readme_.Substituted(block.back()), false));
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0) << door.LocalOutput();
  EXPECT_NE(door.CallerReceived().find(kGoodbye), std::string::npos);
  const std::string log = readme_.board.ReadQbbsFile("SYSTEM.LOG");
  EXPECT_NE(log.find("\"NATAL-K.CFG\" fixed at"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with(kAnnLeeLogin)) << log;
  EXPECT_FALSE(fs::exists(readme_.board.door_dir() + "Natal-K.Log"));
}

}  // namespace
}  // namespace natal::testing
