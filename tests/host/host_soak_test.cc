// Many callers at once through the real natal-host and Natal-K: forty new
// users enrolling with their own dates, half of them hanging up at seeded
// random points. Afterwards the shared files must be whole and each door
// must have ended as its caller's behaviour calls for, with no process left.
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/host/soak_callers.h"
#include "tests/support/fakes.h"
#include "tests/support/host_process.h"

namespace natal::testing {
namespace {

using namespace std::chrono_literals;

// Where a caller hangs up.
enum class HangUp {
  kNever,
  kAtFirstQuestion,   // before the door: no door runs
  kInMidName,         // before the door
  kAfterTerminal,     // the door has just been started
  kAtRevealQuestion,  // the door is waiting for Y or N
  kInMidDate,         // some digits typed
  kAtConfirmation,    // the date typed, not confirmed
  kAfterCorrection,   // answered N to the confirmation, asked again
};
constexpr int kHangUpKinds = 7;

bool DoorRuns(HangUp h) { return h != HangUp::kAtFirstQuestion && h != HangUp::kInMidName; }

struct Plan {
  std::string name;       // as the door writes it
  std::string date;       // the six digits finally confirmed
  bool corrects = false;  // first a wrong date, then N and the real one
  HangUp hang_up = HangUp::kNever;
  std::size_t digits_before_hang_up = 0;
  bool abortive = false;
};

std::string Digits(int day, int month, int year) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d", day, month, year);
  return text;
}

std::vector<CallStep> Script(const Plan& plan) {
  const std::string last = plan.name.substr(plan.name.find(' ') + 1);
  std::vector<CallStep> steps = {{"first name? ", "soak\r\n"},
                                 {"last name? ", last + "\r\n"},
                                 {"calling from? ", std::string("Loopback\r\0", 10)},  // CR NUL
                                 {"colours (Y/n)? ", "y"},
                                 {"(u/C/a)? ", "\r"},
                                 {"reveal your Birth Date ? [", "y"}};
  if (plan.corrects) {
    steps.push_back({"DD/MM/YY", "010100"});
    steps.push_back({"correctly ? ", "n"});
    steps.push_back({"reveal your Birth Date ? [", "Y"});
  }
  const std::size_t date_step = steps.size();
  steps.push_back({"DD/MM/YY", plan.date});
  steps.push_back({"correctly ? ", "Y"});
  steps.push_back({"Back at the host", ""});

  std::size_t at = 0;
  std::string send;
  switch (plan.hang_up) {
    case HangUp::kNever:
      return steps;
    case HangUp::kAtFirstQuestion:
      at = 0;
      break;
    case HangUp::kInMidName:
      at = 0, send = "so";
      break;
    case HangUp::kAfterTerminal:
      at = 4, send = steps[4].send;  // the character set, the last answer
      break;
    case HangUp::kAtRevealQuestion:
      at = 5;
      break;
    case HangUp::kInMidDate:
      at = date_step, send = plan.date.substr(0, plan.digits_before_hang_up);
      break;
    case HangUp::kAtConfirmation:
      at = date_step + 1;
      break;
    case HangUp::kAfterCorrection:
      at = 8;  // the reveal question asked again
      break;
  }
  steps.resize(at + 1);
  steps[at].send = send;
  steps[at].hang_up = true;
  steps[at].abortive = plan.abortive;
  return steps;
}

std::vector<Plan> MakePlans(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<Plan> plans;
  for (int i = 0; i < count; ++i) {
    Plan plan;
    plan.name = std::string("Soak Caller") + static_cast<char>('a' + i / 26) +
                static_cast<char>('a' + i % 26);
    plan.date = Digits(1 + i % 28, 1 + i % 12, (40 + i) % 100);
    plan.corrects = i % 4 == 0;
    plans.push_back(plan);
  }
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), random);
  for (int k = 0; k < count / 2; ++k) {
    Plan& plan = plans[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])];
    plan.hang_up = static_cast<HangUp>(1 + random() % kHangUpKinds);
    if (plan.hang_up == HangUp::kAfterCorrection) plan.corrects = true;
    plan.digits_before_hang_up = 1 + random() % 5;
    // A reset only once the door runs: before, it could drop the last
    // answer, and whether a door starts would be left to chance.
    plan.abortive = plan.hang_up >= HangUp::kAtRevealQuestion && random() % 2 == 0;
  }
  return plans;
}

struct Birthday {
  std::string name;
  std::string date;
};

std::vector<Birthday> ReadBirthdays(const std::string& bytes) {
  std::vector<Birthday> records;
  for (std::size_t at = 0; at + 39 <= bytes.size(); at += 39) {
    const auto length = std::min<std::size_t>(static_cast<unsigned char>(bytes[at]), 35);
    records.push_back(
        {bytes.substr(at + 1, length), Digits(static_cast<unsigned char>(bytes[at + 36]),
                                              static_cast<unsigned char>(bytes[at + 37]),
                                              static_cast<unsigned char>(bytes[at + 38]))});
  }
  return records;
}

std::map<std::string, int> CountUsers(const std::string& bytes) {
  std::map<std::string, int> count;
  for (std::size_t at = 0; at + 158 <= bytes.size(); at += 158) {
    const auto length = std::min<std::size_t>(static_cast<unsigned char>(bytes[at]), 35);
    ++count[bytes.substr(at + 1, length)];
  }
  return count;
}

struct DoorEnd {
  int code = -1;
  int pid = -1;
  int seen = 0;
};

std::map<std::string, DoorEnd> DoorEnds(const std::vector<std::string>& log) {
  static const std::regex kEnded(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d natal-host: node \d+: \S+: (.+): Natal-K ended with exit code (\d+), call \d+:\d\d:\d\d \(pid (\d+)\))");
  std::map<std::string, DoorEnd> ends;
  for (const std::string& line : log) {
    std::smatch m;
    if (!std::regex_match(line, m, kEnded)) continue;
    DoorEnd& end = ends[m[1]];
    end.code = std::stoi(m[2]);
    end.pid = std::stoi(m[3]);
    ++end.seen;
  }
  return ends;
}

TEST(HostSoak, FortyCallersHalfHangingUp) {
  constexpr int kCallers = 40;
  const auto started = std::chrono::steady_clock::now();
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  // All the callers come from the loopback address.
  HostProcess host(board, {"--per-address", "250"});
  ASSERT_NE(host.port(), 0) << "natal-host did not start";

  const std::vector<Plan> plans = MakePlans(kCallers, 20261222);
  std::vector<ScriptedCaller> callers;
  int doors = 0;
  int before_door = 0;
  int completed = 0;
  for (const Plan& plan : plans) {
    callers.emplace_back(plan.name, Script(plan));
    doors += DoorRuns(plan.hang_up) ? 1 : 0;
    before_door += DoorRuns(plan.hang_up) ? 0 : 1;
    completed += plan.hang_up == HangUp::kNever ? 1 : 0;
  }
  ASSERT_TRUE(RunCallers(host.port(), callers, 45s)) << "callers still on line at the limit";

  for (std::size_t i = 0; i < plans.size(); ++i) {
    SCOPED_TRACE(plans[i].name + ", hang-up kind " +
                 std::to_string(static_cast<int>(plans[i].hang_up)));
    EXPECT_EQ(callers[i].steps_done, callers[i].steps.size()) << callers[i].seen;
    if (plans[i].hang_up == HangUp::kNever) {
      EXPECT_TRUE(callers[i].saw_end);
      EXPECT_NE(callers[i].seen.find("v4.35, " + plans[i].name), std::string::npos);
      EXPECT_NE(callers[i].seen.find("Goodbye, " + plans[i].name + "!"), std::string::npos);
    }
  }

  // Every door's end is logged once it is reaped.
  EXPECT_TRUE(host.WaitForLog("Natal-K ended with exit code", 10s, doors));
  const std::map<std::string, DoorEnd> ends = DoorEnds(host.log());
  EXPECT_TRUE(host.Children().empty()) << "the host left a child, or a zombie";
  int hung_up_lines = 0;
  for (const std::string& line : host.log()) {
    hung_up_lines += line.find("hung up before the door") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(hung_up_lines, before_door);
  EXPECT_EQ(host.Stop(), 0);

  const std::vector<Birthday> birthdays = ReadBirthdays(dir.ReadFile("board/door/Natal-K.Dat"));
  EXPECT_EQ(dir.ReadFile("board/door/Natal-K.Dat").size() % 39, 0u) << "a half record";
  EXPECT_EQ(static_cast<int>(birthdays.size()), completed);
  const std::string users_bytes = dir.ReadFile("board/qbbs/USERS.BBS");
  EXPECT_EQ(users_bytes.size() % 158, 0u);
  const std::map<std::string, int> users = CountUsers(users_bytes);
  EXPECT_EQ(users.at("Sysop Demo"), 1);

  const std::string log = dir.ReadFile("board/qbbs/SYSTEM.LOG");
  ASSERT_TRUE(log.empty() || log.ends_with("\r\n"));
  static const std::regex kLogLine(
      R"(\d\d-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d\d \d\d:\d\d  > (.+) (new user to|login) Wickwell v4\.35)");
  std::map<std::string, std::array<int, 2>> events;  // new user, login
  for (std::size_t at = 0, end; at < log.size(); at = end + 2) {
    end = log.find("\r\n", at);
    const std::string line = log.substr(at, end - at);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kLogLine)) << "ill-formed log line: " << line;
    ++events[m[2]][m[3] == "login" ? 1 : 0];
  }

  for (const Plan& plan : plans) {
    SCOPED_TRACE(plan.name + ", hang-up kind " + std::to_string(static_cast<int>(plan.hang_up)));
    const bool done = plan.hang_up == HangUp::kNever;
    int records = 0;
    for (const Birthday& b : birthdays) {
      if (b.name != plan.name) continue;
      ++records;
      EXPECT_EQ(b.date, plan.date);
    }
    EXPECT_EQ(records, done ? 1 : 0);
    const auto user = users.find(plan.name);
    EXPECT_EQ(user == users.end() ? 0 : user->second, DoorRuns(plan.hang_up) ? 1 : 0);
    const auto end = ends.find(plan.name);
    if (!DoorRuns(plan.hang_up)) {
      EXPECT_EQ(end, ends.end()) << "a door ran for a caller who left at the login";
    } else if (end == ends.end()) {
      ADD_FAILURE() << "no exit code logged";
    } else {
      EXPECT_EQ(end->second.seen, 1);
      EXPECT_EQ(end->second.code, done ? 0 : 1);
      EXPECT_NE(kill(end->second.pid, 0), 0) << "door process " << end->second.pid << " left";
    }
    const std::array<int, 2> seen = events[plan.name];
    EXPECT_EQ(seen[1], done ? 1 : 0) << "login lines";
    // A caller gone at once may leave before the door logs the new user.
    if (plan.hang_up == HangUp::kAfterTerminal) {
      EXPECT_LE(seen[0], 1);
    } else {
      EXPECT_EQ(seen[0], DoorRuns(plan.hang_up) ? 1 : 0) << "new user lines";
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << kCallers << " callers, " << completed << " completed, " << doors - completed
            << " doors hung up, " << before_door << " left before the door; " << seconds << " s\n";
}

// SIGTERM while doors wait for their callers: each door ends as a hung-up
// call, every caller hears from the host, and the host ends with 0.
TEST(HostSoak, StopEndsRunningDoors) {
  ScopedTempDir dir;
  const std::string board = dir.path() + "/board";
  WriteHostBoard(board);
  HostProcess host(board);
  ASSERT_NE(host.port(), 0);
  std::vector<ScriptedCaller> callers;
  for (const char* last : {"Stopa", "Stopb", "Stopc"}) {
    callers.emplace_back(last, std::vector<CallStep>{{"first name? ", "Stop\r"},
                                                     {"last name? ", std::string(last) + "\r"},
                                                     {"calling from? ", "Here\r"},
                                                     {"colours (Y/n)? ", "\r"},
                                                     {"(u/C/a)? ", "\r"},
                                                     {"reveal your Birth Date ? [", ""}});
  }
  // The callers wait at the question; the run ends at its limit.
  EXPECT_FALSE(RunCallers(host.port(), callers, 3s));
  for (const ScriptedCaller& caller : callers) EXPECT_EQ(caller.steps_done, 6u) << caller.seen;
  EXPECT_EQ(host.Stop(), 0);
  const std::map<std::string, DoorEnd> ends = DoorEnds(host.log());
  ASSERT_EQ(ends.size(), 3u);
  for (const auto& [name, end] : ends) {
    EXPECT_EQ(end.code, 1) << name;
    EXPECT_NE(kill(end.pid, 0), 0) << name;
  }
}

}  // namespace
}  // namespace natal::testing
