// The built Natal-K's entry: the mode dispatch, the missing configuration,
// and the QuickBBS directory taken from line 1 of Natal-K.Cfg. Standard
// output is a pipe here, so the local screen's text arrives as UTF-8.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fakes.h"

extern char** environ;

namespace natal {
namespace {

using testing::ScopedTempDir;

struct DoorResult {
  int exit_code = -1;
  std::string output;
};

std::string ProgramPath() {
  const char* dir = std::getenv("NATAL_BUILD_DIR");
  return std::string(dir != nullptr ? dir : ".") + "/Natal-K";
}

// Runs Natal-K in the current directory with `keys` on standard input and
// `env` added to the environment; output and exit code come back.
DoorResult RunDoor(const std::vector<std::string>& args, const std::string& keys = "",
                   const std::vector<std::string>& env = {}) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) ADD_FAILURE() << "pipe";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> words{ProgramPath()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  DoorResult run;
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    close(in[1]);
    close(out[0]);
    return run;
  }
  // The keys are few: they fit in the pipe at once.
  if (!keys.empty() && write(in[1], keys.data(), keys.size()) < 0) ADD_FAILURE() << "write";
  close(in[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, got);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

const std::string kMissingMessage =
    "\a`Natal-K.Cfg' is missing. Please rerun \"Natal-K /C\" to fix config\r\n";

TEST(DoorEntry, MissingConfigurationGivesTheBellTheMessageAndExitZero) {
  ScopedTempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"ON"}, {"on"}, {"On"}, {"oN"}, {"ONE"}, {"/X"}}) {
    const DoorResult run = RunDoor(args);
    EXPECT_EQ(run.exit_code, 0) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(run.output, kMissingMessage) << (args.empty() ? "" : args[0]);
  }
}

TEST(DoorEntry, ConfigurationFormRunsWithoutAConfigurationFile) {
  ScopedTempDir dir;
  for (const std::string arg : {"/C", "/c"}) {
    const DoorResult run = RunDoor({arg, "more", "words"}, "q");
    EXPECT_EQ(run.exit_code, 0) << arg;
    EXPECT_NE(run.output.find("Path of QuickBBS"), std::string::npos) << arg;
    EXPECT_EQ(run.output.find("is missing"), std::string::npos) << arg;
    EXPECT_FALSE(dir.Exists("Natal-K.Cfg")) << arg;
  }
}

TEST(DoorEntry, ADirectoryThatCannotBeEnteredEndsWithSixAndItsNameInCapitals) {
  ScopedTempDir dir;
  dir.WriteFile("Natal-K.Cfg", "c:\\No\\Such\\Qbbs\\\r\nA1\r\nBBS\r\n\r\n");
  const DoorResult run = RunDoor({}, "", {"NATAL_DRIVE_C=" + dir.path()});
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_EQ(run.output, "Cannot change to directory C:\\NO\\SUCH\\QBBS! Aborting...\r\n");
}

TEST(DoorEntry, AnUnmappedDriveCannotBeEntered) {
  ScopedTempDir dir;
  dir.WriteFile("Natal-K.Cfg", "Q:\\\r\n");
  const DoorResult run = RunDoor({}, "", {"NATAL_DRIVE_Q="});
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_EQ(run.output, "Cannot change to directory Q:! Aborting...\r\n");
}

// A usable directory without DORINFO1.DEF ends with 5 and no message: that
// tells a directory the door accepted from one it refused (6).
TEST(DoorEntry, QuickBbsDirectoryIsFoundThroughCaseAndDriveMapping) {
  struct Case {
    const char* what;
    const char* config_name;
    const char* line1;
    bool map_drive;
  };
  const Case cases[] = {
      {"mixed-case file names", "NATAL-K.CFG", "QBBS\\", false},
      {"directory in another case", "natal-k.cfg", "qbbs", false},
      {"drive-mapped path", "Natal-K.Cfg", "Q:\\", true},
      {"drive-mapped subdirectory", "Natal-K.Cfg", "Q:\\..\\QBBS\\", true},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    dir.WriteFile(std::string(c.config_name), std::string(c.line1) + "\r\nA1\r\n");
    dir.WriteFile("QBBS/placeholder", "");
    std::vector<std::string> env;
    if (c.map_drive) env.push_back("NATAL_DRIVE_Q=" + dir.path() + "/QBBS");
    const DoorResult run = RunDoor({}, "", env);
    EXPECT_EQ(run.exit_code, 5) << c.what;
    EXPECT_EQ(run.output, "") << c.what;
  }
}

// Line 1 gives at most 79 characters: here they name an existing directory
// and the whole line does not. The directory is accepted (no exit 6); the
// drop file's name built from it is cut to 79 characters too, which leaves
// the directory itself, and opening that as a file is "access denied".
TEST(DoorEntry, OnlyTheFirst79CharactersOfLineOneAreTheDirectory) {
  ScopedTempDir dir;
  const std::string directory = "q" + std::string(77, 'x');  // 78 characters
  dir.WriteFile(directory + "/placeholder", "");
  dir.WriteFile("Natal-K.Cfg", directory + "\\" + "spoilt\\beyond\\79\r\nA1\r\n");
  const DoorResult run = RunDoor({});
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.output.find("Cannot change"), std::string::npos);
  EXPECT_EQ(run.output.rfind("Runtime error 005: access denied: ", 0), 0u) << run.output;
}

}  // namespace
}  // namespace natal
