#include "door/enrolment.h"

#include <optional>
#include <string>
#include <string_view>

#include "common/birthday_record.h"
#include "door/activity_log.h"
#include "door/birthdays.h"
#include "door/door_run.h"
#include "door/greeting_header.h"
#include "doorio/caller_info.h"
#include "doorio/exit_codes.h"
#include "doorio/input.h"
#include "doorio/output.h"
#include "doorio/text_helpers.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/key.h"
#include "platform/palette.h"
#include "platform/program_exit.h"

namespace natal {
namespace {

// Blanks the rest of the local answer line; the caller's screen is not
// touched.
constexpr int kLocalBlankWidth = 57;

// The local text window a retry of the dialogue starts in.
constexpr Rect kRetryWindow{1, 10, 39, 25};

// Why Natal-K.Dat neither opened nor was created, for the sysop.
std::string DataFileProblem(std::string_view dos_name) {
  // Missing, so the create failed: the door directory is what is wrong.
  if (!FileExists(dos_name)) {
    if (std::string advice = AccessDeniedAdvice(dos_name); !advice.empty()) return advice;
  }
  std::string problem = ReadWriteProblem(dos_name);
  if (problem.empty()) return "Natal-K.Dat could not be opened (" + ShownHostPath(dos_name) + ")";
  return problem;
}

std::string CallerKey(DoorRun& run) {
  std::string name = CapitaliseName(run.io.caller.caller_name);
  if (name.size() > kCallerNameLimit) name.resize(kCallerNameLimit);
  return name;
}

// Waits for Y or N (either case); every other key is dropped unechoed.
bool AskYesNo(DoorIo& io) {
  for (;;) {
    const std::uint8_t key = MenuCommand(GetKey(io));
    if (key == 'Y') return true;
    if (key == 'N') return false;
  }
}

// Waits for a digit the date field takes, echoes it and gives its value.
std::int8_t ReadDigit(DoorIo& io, const BirthDateField& field, bool first) {
  for (;;) {
    if (const std::optional<int> digit = BirthDateDigit(GetKey(io), field, first)) {
      SendText(io, OnBlack(colour::kLightCyan), std::string(1, static_cast<char>('0' + *digit)));
      return static_cast<std::int8_t>(*digit);
    }
  }
}

std::int8_t ReadTwoDigits(DoorIo& io, const BirthDateField& field) {
  const std::int8_t tens = ReadDigit(io, field, true);
  const std::int8_t ones = ReadDigit(io, field, false);
  return static_cast<std::int8_t>(10 * tens + ones);
}

// The caller keeps the date: a record that says so, so the question is
// not asked again.
void KeepNotRevealed(DoorRun& run) {
  DoorIo& io = run.io;
  LogEvent(run, LogEventType::kDeclined);
  BirthdayRecord record;
  record.set_name(CallerKey(run));
  record.SetNotRevealed();
  io.line.BeforeFileChange();
  run.data.AppendUnlessNamed(record);
  SendLine(io, OnBlack(colour::kWhite), " ");
  WriteLocal(io, std::string(kLocalBlankWidth, ' '));
  SendLine(io, OnBlack(colour::kWhite), " ");
  ShowGreetingHeader(io);
}

// The date as the caller types it, DD/MM/YY, on the caller's record.
BirthdayRecord ReadBirthDate(DoorRun& run) {
  DoorIo& io = run.io;
  SendText(io, OnBlack(colour::kWhite), "What is your birth date ? [");
  SendText(io, OnBlack(colour::kLightCyan), "DD/MM/YY");
  SendText(io, OnBlack(colour::kWhite), "] : [");
  BirthdayRecord record;
  record.set_name(CallerKey(run));
  for (const BirthDateField& field : kBirthDateFields) {
    if (&field != kBirthDateFields) SendText(io, OnBlack(colour::kLightCyan), "/");
    record.*field.value = ReadTwoDigits(io, field);
  }
  SendText(io, OnBlack(colour::kWhite), "]");
  return record;
}

}  // namespace

void FindOrEnrolCaller(DoorRun& run) {
  DoorIo& io = run.io;
  const OpenResult opened = run.data.OpenOrCreate();
  if (opened == OpenResult::kFailed) {
    io.services.console.ReportError("\xFE Error opening file Natal-K.Dat",
                                    DataFileProblem(kDoorDataFileName));
    io.services.console.ReportError("\xFE Correct and rerun");
    throw ProgramExit{exit_code::kDataFileUnusable};
  }
  if (opened == OpenResult::kOpened) {
    ShowGreetingHeader(io);
    RunBirthdayPass(run, CallerKey(run));
    if (!run.pass.caller_found) EnrolCaller(run);
  } else {
    // A new file: no header and no lookup before the question.
    SkipBirthdayPass(run);
    EnrolCaller(run);
  }
  run.data.Rewind();
}

void EnrolCaller(DoorRun& run) {
  LogEvent(run, LogEventType::kNewUser);
  AskBirthDate(run);
}

void AskBirthDate(DoorRun& run) {
  DoorIo& io = run.io;
  for (;;) {
    SendLine(io, OnBlack(colour::kWhite), "Your Birth date was not found in the Data File !");
    SendText(io, OnBlack(colour::kWhite), "Do you like to reveal your Birth Date ? [");
    SendText(io, OnBlack(colour::kLightCyan), "Yes/No");
    SendText(io, OnBlack(colour::kWhite), "] : ");
    if (!AskYesNo(io)) {
      SendText(io, OnBlack(colour::kLightCyan), "No");
      KeepNotRevealed(run);
      return;
    }
    SendText(io, OnBlack(colour::kLightCyan), "Yes");
    SendLine(io, OnBlack(colour::kWhite), " ");
    const BirthdayRecord record = ReadBirthDate(run);
    SendLine(io, OnBlack(colour::kWhite), " ");
    SendText(io, OnBlack(colour::kWhite), "Did you enter your birth date correctly ? ");
    SendText(io, OnBlack(colour::kWhite), "[");
    SendText(io, OnBlack(colour::kLightCyan), "Yes/No");
    SendText(io, OnBlack(colour::kWhite), "] : ");
    if (AskYesNo(io)) {
      SendText(io, OnBlack(colour::kLightCyan), "Yes");
      SendNewLine(io);
      SendLine(io, OnBlack(colour::kWhite), " ");
      ShowGreetingHeader(io);
      io.line.BeforeFileChange();
      run.data.AppendUnlessNamed(record);
      return;
    }
    SendText(io, OnBlack(colour::kLightCyan), "No");
    SendNewLine(io);
    // Only the local cursor moves (to column 1 of row 10); the local copy
    // goes on from there. The caller's screen is not affected.
    io.services.console.SetWindow(kRetryWindow.x1, kRetryWindow.y1, kRetryWindow.x2,
                                  kRetryWindow.y2);
  }
}

}  // namespace natal
