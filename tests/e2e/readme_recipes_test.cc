// The README's door lines and board recipes, taken from README.md and run
// word for word as a host runs them: split at spaces and started directly,
// and through sh -c, from a directory of the host's own with the drop file
// relative to it. Only the paths are put in: /srv/doors/natal, /srv/qbbs
// and /srv/natal become a temporary board's, %f the host's drop file. The
// board recipes run as an administrator pastes them, with sudo: run as
// root, the user the recipe names is nobody and a small stand-in for sudo
// changes to it with setpriv; run as another user, that user is the
// recipe's and sudo changes nothing. Each host's own door line is tried by
// a stand-in that writes what that host writes and hands the caller over
// as it does (a table, one row a host).
#include <fcntl.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/soak_callers.h"
#include "tests/support/door_harness.h"
#include "tests/support/drop_file_lines.h"
#include "tests/support/host_process.h"
#include "tests/support/qbbs_records.h"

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

// The user a recipe's door runs as: nobody when the tests run as root,
// else the tests' own user.
bool AsRoot() { return geteuid() == 0; }
std::string DoorUser() {
  if (AsRoot()) return "nobody";
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : std::to_string(geteuid());
}
uid_t DoorUid() {
  const passwd* entry = getpwnam(DoorUser().c_str());
  return entry != nullptr ? entry->pw_uid : geteuid();
}
void GiveToDoorUser(const std::string& path) {
  if (!AsRoot()) return;
  ASSERT_EQ(chown(path.c_str(), DoorUid(), static_cast<gid_t>(-1)), 0) << path;
}

// Why the door's user cannot reach `path` (a directory on the way closed to
// others, as a temporary directory in root's home is); empty when it can.
std::string WhyTheDoorUserCannotReach(const std::string& path) {
  if (!AsRoot()) return "";
  fs::path dir = "/";
  for (const fs::path& part : fs::absolute(path).relative_path()) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) {
      return "user nobody cannot enter " + dir.string();
    }
    dir /= part;
  }
  return "";
}

// sudo as a recipe uses it: -u USER runs the command as USER, with sudo's
// umask; without -u, the command as it is.
constexpr char kSudoStandIn[] =
    "#!/bin/sh\n"
    "umask 022\n"
    "if [ \"$1\" = -u ]; then\n"
    "  user=$2; shift 2\n"
    "  if [ \"$(id -u)\" = 0 ]; then\n"
    "    exec setpriv --reuid \"$user\" --regid \"$(id -g \"$user\")\" --clear-groups \"$@\"\n"
    "  fi\n"
    "fi\n"
    "exec \"$@\"\n";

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
    Replace(line, "/srv/natal", board.root() + "/natal");
    Replace(line, "%f", drop_path);
    if (!device.empty()) Replace(line, "/dev/ttyUSB0", device);
    // The recipes' users, the board's (bbs) and the unit's (natal).
    for (const std::string user : {"bbs", "natal"}) {
      Replace(line, "chown " + user + ": ", "chown " + DoorUser() + ": ");
      Replace(line, "sudo -u " + user + " ", "sudo -u " + DoorUser() + " ");
    }
    return line;
  }
  DoorOptions AsHost(const std::string& line, bool through_shell) const {
    DoorOptions options;
    options.command =
        through_shell ? std::vector<std::string>{"sh", "-c", line} : SplitAtSpaces(line);
    options.working_directory = host_dir();
    options.env.push_back(
        "PATH=" + (bin_dir.empty() ? fs::path(NatalKPath()).parent_path().string() : bin_dir) +
        ":/usr/bin:/bin");
    return options;
  }
  // The programs in a folder of the board that the door's user can reach
  // (the build may lie where it cannot), with the stand-in for sudo.
  void CopyPrograms() {
    const fs::perms everyone = fs::perms::owner_all | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec;
    fs::permissions(board.root(), everyone);
    bin_dir = board.root() + "/bin";
    fs::create_directories(bin_dir);
    fs::permissions(bin_dir, everyone);
    for (const std::string& program : {NatalKPath(), NatalEPath(), BuiltProgram("natal-host")}) {
      const fs::path copy = fs::path(bin_dir) / fs::path(program).filename();
      fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
      fs::permissions(copy, everyone);
    }
    std::ofstream(bin_dir + "/sudo") << kSudoStandIn;
    fs::permissions(bin_dir + "/sudo", everyone);
  }
  // The host's drop file in its node folder; %f is its path relative to
  // the host's directory.
  void WriteDrop(const std::string& name, const std::string& text) {
    drop_path = "node1/" + name;
    std::ofstream(host_dir() + "/" + drop_path, std::ios::binary) << text;
  }
  DoorBoard board;
  std::string drop_path;
  std::string bin_dir;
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
  // Runs the setup lines as the administrator; the board's door directory
  // does not exist before.
  void RunSetUp(const std::vector<std::string>& block) {
    readme_.CopyPrograms();
    if (const std::string why = WhyTheDoorUserCannotReach(readme_.bin_dir); !why.empty()) {
      GTEST_SKIP() << why;
    }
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
    EXPECT_EQ(dir.st_uid, DoorUid());
    struct stat cfg {};
    ASSERT_EQ(stat((readme_.board.door_dir() + "Natal-K.Cfg").c_str(), &cfg), 0);
    EXPECT_EQ(cfg.st_mode & 07777, 0644u);
    EXPECT_EQ(cfg.st_uid, DoorUid());
  }
  // The host's door line, as the user the recipe gave the board.
  DoorOptions AsHostsUser(const std::string& line) {
    DoorOptions options = readme_.AsHost(readme_.Substituted(line), false);
    options.as_nobody = true;
    return options;
  }
  ReadmeBoard readme_;
};

TEST_F(BoardRecipe, Door32HostsBoardFromNothing) {
  const std::vector<std::string> block = Block(0);
  ASSERT_FALSE(block.empty());
  RunSetUp(block);
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(readme_.board.ReadDoorFile("Natal-K.Cfg"), "\r\n\r\nMy BBS\r\n\r\n");
  readme_.WriteDrop("DOOR32.SYS", Door32Text(Door32Sys{.comm_type = 1}));
  DoorOptions options = AsHostsUser(block.back());
  options.line_mode = "";
  options.line_fd = 3;
  DoorProcess door(readme_.board, options);
  if (!door.skip_reason().empty()) GTEST_SKIP() << door.skip_reason();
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
  // The door's user writes these two, as the recipe asks.
  GiveToDoorUser(readme_.board.qbbs_dir() + "USERS.BBS");
  GiveToDoorUser(readme_.board.qbbs_dir() + "SYSTEM.LOG");
  RunSetUp(block);
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(readme_.board.ReadDoorFile("Natal-K.Cfg"), "Q:\\\r\nA1\r\nMy BBS\r\n\r\n");
  readme_.board.WriteDropFile(DropFile{});
  readme_.board.WriteBirthdayFileWith("Ann Lee");
  GiveToDoorUser(readme_.board.door_dir() + "Natal-K.Dat");
  // The caller's line stands in for /dev/ttyS0 (NATAL_COM1 from the harness).
  DoorProcess door(readme_.board, AsHostsUser(block.back()));
  if (!door.skip_reason().empty()) GTEST_SKIP() << door.skip_reason();
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0) << door.LocalOutput();
  EXPECT_NE(door.CallerReceived().find(kGoodbye), std::string::npos);
  const std::string log = readme_.board.ReadQbbsFile("SYSTEM.LOG");
  EXPECT_NE(log.find("\"NATAL-K.CFG\" fixed at"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with(kAnnLeeLogin)) << log;
  EXPECT_FALSE(fs::exists(readme_.board.door_dir() + "Natal-K.Log"));
}

// The ```sh blocks of the hosts' section, each under the bold label of
// the list item it stands in.
std::vector<std::pair<std::string, std::vector<std::string>>> HostRecipes() {
  const std::string text = Readme();
  const std::size_t begin = text.find("### A door line for each host");
  const std::size_t end = text.find("### A board from scratch", begin);
  std::istringstream section(text.substr(begin, end - begin));
  std::vector<std::pair<std::string, std::vector<std::string>>> recipes;
  std::string label;
  bool inside = false;
  for (std::string line; std::getline(section, line);) {
    line.erase(0, line.find_first_not_of(' '));
    if (line.starts_with("- **")) {
      label = line.substr(4, line.find("**", 4) - 4);
    } else if (line.starts_with("```")) {
      inside = !inside && line == "```sh";
      if (inside) recipes.push_back({label, {}});
    } else if (inside) {
      recipes.back().second.push_back(line);
    }
  }
  return recipes;
}

// What the welcome looks like to a CP437 caller, colours taken out.
constexpr char kCp437Welcome[] = "Welcome to \xF9Wickwell\xF9 v4.35, Ann Lee";

// A host as the door meets it: the files it writes in the node's folder
// (names in its own case), what its placeholders stand for ("{node}" is
// the folder's path), how the caller is handed over and what it appends
// to the command.
struct HostStandIn {
  std::string label;  // the README's
  std::string node_folder;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::pair<std::string, std::string>> placeholders;
  int socket = -1;  // the caller's socket on this descriptor; -1: on the door's terminal
  std::vector<std::string> appended = {};
  std::string welcome = kCp437Welcome;
  std::string variant = "";  // a second row for the same line: what differs
};

std::vector<HostStandIn> HostStandIns() {
  const std::string door_sys_crlf = LinesText(DoorSysLines(), "\r\n");
  return {
      {.label = "Synchronet, socket I/O",
       .node_folder = "node1",
       .files = {{"door32.sys", Door32Text(Door32Sys{.comm_type = 2, .handle = 4})}},
       .placeholders = {{"%f", "{node}/door32.sys"}},
       .socket = 4},
      {.label = "Synchronet, standard I/O",
       .node_folder = "node1",
       .files = {{"DOOR.SYS", door_sys_crlf}},
       .placeholders = {{"%f", "{node}/DOOR.SYS"}}},
      // Comm type 2 and handle 0, LF lines, the door on Mystic's terminal.
      {.label = "Mystic, D3",
       .node_folder = "temp1",
       .files = {{"door32.sys", Door32Text(Door32Sys{.handle = 0, .line_end = "\n"})}},
       .placeholders = {{"%P", "{node}/"}}},
      {.label = "Mystic, DD",
       .node_folder = "temp1",
       .files = {{"door.sys", LinesText(WithLine(DoorSysLines(), 32, "2446425"), "\n")}},
       .placeholders = {{"%P", "{node}/"}}},
      // Older versions: handle -1, the door on a pseudo-terminal.
      {.label = "ENiGMA½",
       .node_folder = "drop/node1",
       .files = {{"DOOR32.SYS", Door32Text(Door32Sys{.handle = -1})}},
       .placeholders = {{"{dropFilePath}", "{node}/DOOR32.SYS"}}},
      // encoding: utf8, and the argument the README says to add for it.
      {.label = "ENiGMA½",
       .node_folder = "drop/node1",
       .files = {{"DOOR32.SYS", Door32Text(Door32Sys{.handle = -1})}},
       .placeholders = {{"{dropFilePath}", "{node}/DOOR32.SYS"}},
       .appended = {"--charset", "utf8"},
       .welcome = "Welcome to \xE2\x88\x99Wickwell\xE2\x88\x99 v4.35, Ann Lee",
       .variant = "utf8"},
      // chain.txt in seconds with port 0; door32.sys line 9 in seconds too.
      {.label = "WWIV",
       .node_folder = "temp1",
       .files = {{"chain.txt", LinesText(WithLine(ChainTxtLines(), 22, "0"), "\r\n")},
                 {"door32.sys", Door32Text(Door32Sys{.handle = 5, .minutes = "2700"})}},
       .placeholders = {{"%C", "{node}/chain.txt"}, {"%H", "5"}},
       .socket = 5},
      // door32.sys names the socket Magicka keeps; the door is on its pty.
      {.label = "Magicka",
       .node_folder = "node1",
       .files = {{"door32.sys", Door32Text(Door32Sys{.handle = 9})}},
       .placeholders = {{"/srv/magicka", "{host}"}},
       .appended = {"1"}},
      {.label = "Talisman",
       .node_folder = "tmp/1",
       .files = {{"door32.sys", Door32Text(Door32Sys{.handle = 6, .line_end = "\n"})},
                 {"door.sys", LinesText(WithLine(DoorSysLines(), 32, "01-01-1971"), "\n")},
                 {"chain.txt", LinesText(ChainTxtLines(), "\n")},
                 {"dorinfo1.def", DropFileText(DropFile{.line_end = "\n"})}},
       .placeholders = {{"/srv/talisman", "{host}"}},
       .socket = 6,
       .appended = {"1", "6"}},
      {.label = "Envy",
       .node_folder = "tmp/1",
       .files = {{"door.sys", LinesText(WithLine(DoorSysLines(), 32, "01-01-1971"), "\n")},
                 {"door32.sys", Door32Text(Door32Sys{.handle = 7, .line_end = "\n"})}},
       .placeholders = {{"/srv/envy", "{host}"}},
       .appended = {"1"}},
  };
}

class HostStandInTest : public ::testing::TestWithParam<HostStandIn> {};

void PrintTo(const HostStandIn& host, std::ostream* out) { *out << host.label; }

TEST_P(HostStandInTest, ServesTheCallerAsThatHostHandsItOver) {
  const HostStandIn& host = GetParam();
  std::vector<std::string> recipe;
  for (const auto& [label, lines] : HostRecipes()) {
    if (label == host.label) recipe = lines;
  }
  ASSERT_FALSE(recipe.empty()) << "README.md has no door line for " << host.label;
  ReadmeBoard readme;
  DoorBoard& board = readme.board;
  board.WriteConfig("\r");  // a board without QuickBBS
  board.WriteBirthdayFileWith("Ann Lee");
  const std::string node = readme.host_dir() + "/" + host.node_folder;
  fs::create_directories(node);
  for (const auto& [name, text] : host.files) {
    std::ofstream(node + "/" + name, std::ios::binary) << text;
  }
  // The host's placeholders first: %f is also the board's.
  for (std::string& line : recipe) {
    for (auto [placeholder, value] : host.placeholders) {
      Replace(value, "{node}", node);
      Replace(value, "{host}", readme.host_dir());
      Replace(line, placeholder, value);
    }
    line = readme.Substituted(line);
  }
  DoorOptions options;
  if (recipe.size() == 1) {
    options = readme.AsHost(recipe[0], false);
  } else {
    // A script as the host's command, started with the host's arguments.
    const std::string script = readme.host_dir() + "/natal-door";
    std::ofstream(script, std::ios::binary) << LinesText(recipe, "\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    options = readme.AsHost(script, false);
  }
  options.command.insert(options.command.end(), host.appended.begin(), host.appended.end());
  options.line_mode = "";  // the host names no NATAL_COM1 of its own
  if (host.socket >= 0) {
    options.line_fd = host.socket;
  } else {
    options.com = 0;  // the door's terminal is the caller's
  }
  DoorProcess door(board, options);
  EXPECT_EQ(door.WaitForExit(kRunLimit), 0) << recipe.back() << "\n" << door.LocalOutput();
  const std::string caller =
      WithoutColours(host.socket >= 0 ? door.CallerReceived() : door.LocalOutput());
  // Once: the caller gets no local copy beside it on the same terminal.
  EXPECT_EQ(CountOf(caller, "Welcome to"), 1) << caller;
  EXPECT_NE(caller.find(host.welcome), std::string::npos) << caller;
  EXPECT_NE(caller.find(kGoodbye), std::string::npos) << caller;
  EXPECT_TRUE(board.ReadDoorFile("Natal-K.Log").ends_with(kAnnLeeLogin));
}

INSTANTIATE_TEST_SUITE_P(Readme, HostStandInTest, ::testing::ValuesIn(HostStandIns()),
                         [](const ::testing::TestParamInfo<HostStandIn>& param_info) {
                           std::string name;
                           for (const char c : param_info.param.label + param_info.param.variant) {
                             if (std::isalnum(static_cast<unsigned char>(c)) != 0) name += c;
                           }
                           return name;
                         });

TEST(ReadmeRecipes, EveryHostsLineHasItsStandInAndFitsTheHost) {
  std::vector<std::string> stand_ins;
  for (const HostStandIn& host : HostStandIns()) stand_ins.push_back(host.label);
  const auto recipes = HostRecipes();
  std::vector<std::string> labels;
  for (const auto& recipe : recipes) labels.push_back(recipe.first);
  for (const std::string& label : stand_ins) {
    EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end())
        << label << " has no line in README.md";
  }
  for (const auto& [label, lines] : recipes) {
    EXPECT_NE(std::find(stand_ins.begin(), stand_ins.end(), label), stand_ins.end())
        << label << " has no stand-in";
    ASSERT_FALSE(lines.empty()) << label;
    EXPECT_NE(lines.back().find("Natal-K --dir /srv/doors/natal -D "), std::string::npos) << label;
    // Synchronet cuts a command line at 100 characters.
    if (label.starts_with("Synchronet")) {
      EXPECT_LE(lines.back().size(), 100u) << label;
    }
  }
}

// The user the systemd unit in the tree runs natal-host as.
std::string UnitUser() {
  for (const char* name : {"/tools/natal-host.service", "/tools/natal-host.service.in"}) {
    std::ifstream in(std::string(NATAL_SOURCE_DIR) + name);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("User=")) return line.substr(5);
    }
  }
  return "";
}

// The natal-host board from nothing: the unit's user made (not here: the
// test makes no users), the board made and configured as that user, a
// caller served by the host on it, then ON with the node's folder as drive
// Q: sets that caller's flag.
TEST(NatalHostRecipe, BoardFromNothingServesACallerAndOnSetsTheFlag) {
  const auto blocks = FencedBlocks("### A natal-host board from scratch", "## Files");
  ASSERT_EQ(blocks.size(), 2u);
  const std::vector<std::string>& setup = blocks[0];
  ASSERT_GE(setup.size(), 3u);
  const std::string unit_user = UnitUser();
  ASSERT_FALSE(unit_user.empty()) << "no User= in tools/natal-host.service";
  EXPECT_TRUE(setup.front().starts_with("sudo useradd --system ")) << setup.front();
  EXPECT_TRUE(setup.front().ends_with(" " + unit_user)) << setup.front();
  EXPECT_TRUE(setup.back().starts_with("sudo -u " + unit_user + " natal-host ")) << setup.back();
  EXPECT_NE(setup.back().find(" --board /srv/natal"), std::string::npos) << setup.back();

  ReadmeBoard readme;
  readme.CopyPrograms();
  if (const std::string why = WhyTheDoorUserCannotReach(readme.bin_dir); !why.empty()) {
    GTEST_SKIP() << why;
  }
  std::string script;
  for (std::size_t i = 1; i + 1 < setup.size(); ++i) script += readme.Substituted(setup[i]) + "\n";
  DoorOptions options = readme.AsHost(script, true);
  options.com = 0;
  options.piped_stdio = true;
  {
    DoorProcess made(readme.board, options);
    ASSERT_EQ(made.WaitForExit(kRunLimit), 0) << script << made.LocalOutput();
  }
  const std::string board = readme.board.root() + "/natal";
  for (const std::string& dir : {board, board + "/door", board + "/qbbs"}) {
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0) << dir;
    EXPECT_EQ(st.st_uid, DoorUid()) << dir;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << dir;
  }
  std::ifstream config(board + "/door/Natal-K.Cfg", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(config), {}),
            "Q:\\\r\nA1\r\nMy BBS\r\n\r\n");

  // The host as the last line starts it, on a free port of its own here.
  HostProcess host(board);
  ASSERT_NE(host.port(), 0) << "natal-host did not start on the recipe's board";
  std::vector<ScriptedCaller> callers{
      ScriptedCaller("Eve", {{"first name? ", "Eve\r"},
                             {"last name? ", "Tester\r"},
                             {"calling from? ", "Testville\r"},
                             {"(Y/n)? ", "n"},
                             {"(u/C/a)? ", "a"},
                             {"Birth Date ? [", "N"},
                             {"Back at the host. Goodbye, Eve Tester!", ""}})};
  EXPECT_TRUE(RunCallers(host.port(), callers, 60s)) << callers[0].seen;
  EXPECT_TRUE(host.WaitForLog("Eve Tester: Natal-K ended with exit code 0", 10s));
  EXPECT_EQ(host.Stop(), 0);
  // The recipe's host runs as the board's user; this one ran as the test's.
  if (AsRoot()) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(board)) {
      lchown(entry.path().c_str(), DoorUid(), static_cast<gid_t>(-1));
    }
  }

  ASSERT_EQ(blocks[1].size(), 1u);
  DoorOptions on = readme.AsHost(readme.Substituted(blocks[1][0]), true);
  on.com = 0;
  on.piped_stdio = true;
  on.standard_output_to_null = true;
  DoorProcess flag(readme.board, on);
  EXPECT_EQ(flag.WaitForExit(kRunLimit), 0) << flag.LocalOutput();
  std::ifstream users_file(board + "/qbbs/USERS.BBS", std::ios::binary);
  const std::string users(std::istreambuf_iterator<char>(users_file), {});
  ASSERT_EQ(users.size(), 158u);
  EXPECT_EQ(users.substr(0, 11), CountedField("Eve Tester", 35).substr(0, 11));
  EXPECT_EQ(static_cast<unsigned char>(users[120]), 0x01u);
  std::ifstream log_file(board + "/qbbs/SYSTEM.LOG", std::ios::binary);
  const std::string log(std::istreambuf_iterator<char>(log_file), {});
  EXPECT_NE(log.find("\"NATAL-K.CFG\" fixed at"), std::string::npos) << log;
  EXPECT_NE(log.find("  > Eve Tester login Wickwell v4.35\r\n"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("  > Reset flag to Eve Tester\r\n")) << log;
}

}  // namespace
}  // namespace natal::testing
