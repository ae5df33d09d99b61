#include "door/config_editor.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/product.h"
#include "door/activity_log.h"
#include "door/config.h"
#include "door/door_run.h"
#include "doorio/exit_codes.h"
#include "doorio/input.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/key.h"
#include "platform/program_exit.h"
#include "platform/text_file.h"

namespace natal {
namespace {

// CP437 box characters.
constexpr char kTopLeft = '\xD5';      // ╒
constexpr char kDoubleBar = '\xCD';    // ═
constexpr char kTopRight = '\xB8';     // ╕
constexpr char kSide = '\xB3';         // │
constexpr char kBottomLeft = '\xD4';   // ╘
constexpr char kBottomRight = '\xBE';  // ╛

constexpr int kInnerWidth = 74;
constexpr std::string_view kMargin = "  ";
constexpr std::string_view kHelp =
    "        <S>ave  --  <Q>uit  --  <1>Path  --  <2>Flag  --  <3>Name         ";
constexpr int kFieldColumn = 40;

struct Field {
  char key;
  std::string_view label;
  int row;
  int width;       // green cells on the form, and the longest text typed
  int window_end;  // right edge of the editing window
  std::string DoorConfig::*value;
};

constexpr Field kFields[] = {
    {'1', "1 - Path of QuickBBS", 5, 26, 66, &DoorConfig::quick_bbs_path},
    {'2', "2 - Flag to Change", 7, 2, 42, &DoorConfig::flag_to_change},
    {'3', "3 - Your BBs Name", 9, 26, 66, &DoorConfig::bbs_name},
};

std::string Centred(std::string_view text, int width) {
  const int left = (width - static_cast<int>(text.size())) / 2;
  std::string out(static_cast<std::size_t>(left), ' ');
  out += text;
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

void WritePlain(Console& console, std::string_view text) {
  console.SetTextAttr(attr::kWhiteOnBlack);
  console.Write(text);
}

void WriteColoured(Console& console, std::uint8_t attribute, std::string_view text) {
  console.SetTextAttr(attribute);
  console.Write(text);
}

void WriteBorderRow(Console& console, char left, char right) {
  WritePlain(console, std::string(kMargin) + left + std::string(kInnerWidth, kDoubleBar) + right);
  console.WriteLine("");
}

void WriteBoxedRow(Console& console, std::uint8_t attribute, std::string_view inner) {
  WritePlain(console, std::string(kMargin) + kSide);
  WriteColoured(console, attribute, inner);
  WritePlain(console, std::string(1, kSide));
  console.WriteLine("");
}

void WriteEmptyRow(Console& console) {
  WriteBoxedRow(console, attr::kWhiteOnBlack, std::string(kInnerWidth, ' '));
}

void WriteFieldRow(Console& console, const Field& field) {
  // Label up to column 38, the colon in 39, the field from column 40.
  std::string label = std::string(kMargin) + kSide + "       " + std::string(field.label);
  label.resize(kFieldColumn - 2, ' ');
  WritePlain(console, label + ":");
  WriteColoured(console, attr::kWhiteOnGreen,
                std::string(static_cast<std::size_t>(field.width), ' '));
  const int rest = kInnerWidth + 3 - (kFieldColumn - 1) - field.width;
  WritePlain(console, std::string(static_cast<std::size_t>(rest), ' ') + kSide);
  console.WriteLine("");
}

const Field* FieldForKey(std::uint8_t key) {
  for (const Field& field : kFields) {
    if (field.key == key) return &field;
  }
  return nullptr;
}

std::uint8_t ReadCommandKey(DoorIo& io) {
  for (;;) {
    // An extended key is no command, or Del (scan code 83, "S") would save
    // the blank form over the configuration and PgDn (81, "Q") quit.
    const std::uint8_t key = MenuCommand(GetKey(io));
    if (key == 'S' || key == 'Q' || FieldForKey(key) != nullptr) return key;
  }
}

void EditField(DoorIo& io, DoorConfig& config, const Field& field) {
  Console& console = io.services.console;
  console.SetTextAttr(attr::kWhiteOnGreen);
  // The window puts the cursor on the field's first cell; the old text stays
  // until it is typed over.
  console.SetWindow(kFieldColumn, field.row, field.window_end, 25);
  config.*field.value = ReadLine(io, "", 0, static_cast<std::int16_t>(field.width));
}

// Why a configuration was saved but not logged, for the sysop.
std::string SavedButNotLogged(const RunTimeError& error) {
  // The report beside it names the file and the error.
  std::string cause = "Natal-K.Cfg was saved, but its change was not logged";
  if (const std::string more = RunTimeErrorCause(error); !more.empty()) {
    cause += ": " + more;
  } else if (error.number() == dos_error::kFileNotFound) {
    cause += ": the door never creates SYSTEM.LOG; create an empty one there";
  }
  return cause;
}

// Saves and ends the program. The form tests no value: the flag is saved
// as typed, and a door run says on standard error when it names no flag.
[[noreturn]] void Save(DoorRun& run, const DoorConfig& config) {
  // Written beside the old file and renamed over it, so a failed write never
  // leaves the door without a whole configuration.
  ReplaceTextFile(
      kConfigFileName,
      std::vector<std::string>{config.quick_bbs_path, config.flag_to_change, config.bbs_name, ""});
  try {
    LogEvent(run, LogEventType::kConfigSaved);
  } catch (const RunTimeError& error) {
    throw RunTimeError(error.number(), error.what(), SavedButNotLogged(error));
  }
  throw ProgramExit{exit_code::kNormal};
}

}  // namespace

void DrawConfigScreen(Console& console) {
  console.ClrScr();
  console.EnsureEightyColumns();
  console.SetWindow(1, 1, 80, 25);
  WriteBorderRow(console, kTopLeft, kTopRight);
  WriteBoxedRow(
      console, attr::kWhiteOnBlue,
      Centred(std::string(product::kName) + " VERSION " + std::string(product::kDoorVersion),
              kInnerWidth));
  WriteEmptyRow(console);
  WriteEmptyRow(console);
  WriteFieldRow(console, kFields[0]);
  WriteEmptyRow(console);
  WriteFieldRow(console, kFields[1]);
  WriteEmptyRow(console);
  WriteFieldRow(console, kFields[2]);
  WriteEmptyRow(console);
  WriteEmptyRow(console);
  WriteBoxedRow(console, attr::kWhiteOnBlue, kHelp);
  WriteBorderRow(console, kBottomLeft, kBottomRight);
}

void ConfigKeyLoop(DoorRun& run, DoorConfig& config) {
  Console& console = run.io.services.console;
  for (;;) {
    console.EnsureEightyColumns();
    console.SetTextAttr(attr::kWhiteOnBlue);
    console.SetWindow(1, 1, 80, 25);
    const std::uint8_t key = ReadCommandKey(run.io);
    if (key == 'S') Save(run, config);
    if (key == 'Q') throw ProgramExit{exit_code::kNormal};
    EditField(run.io, config, *FieldForKey(key));
  }
}

void RunConfigEditor(DoorRun& run) {
  DoorConfig config;  // never read from the old file: every visit starts empty
  DrawConfigScreen(run.io.services.console);
  ConfigKeyLoop(run, config);
}

}  // namespace natal
