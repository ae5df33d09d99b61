#include "editor/editor_screen.h"

#include <string>
#include <string_view>

#include "common/product.h"
#include "editor/commands.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/palette.h"

namespace natal {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// CP437 box-drawing bytes.
constexpr char kBoxTopLeft = '\xC9';
constexpr char kBoxTopRight = '\xBB';
constexpr char kBoxBottomLeft = '\xC8';
constexpr char kBoxBottomRight = '\xBC';
constexpr char kBoxHorizontal = '\xCD';
constexpr char kBoxVertical = '\xBA';

constexpr std::string_view kBoxText = "Birthday file of Natal-K";
std::string Title() {
  return "   " + std::string(product::kName) + " Editor  v" + std::string(product::kEditorVersion);
}

// The box stands right of the title, up to column 79.
constexpr int kBoxLeft = 30;
constexpr int kBoxWidth = kEditorWindowRight - kBoxLeft + 1;

// "   A)dd    E)dit ...    Q)uit"
std::string CommandRow() {
  std::string row;
  for (const EditorCommand& command : kEditorCommands) {
    row += row.empty() ? "   " : "    ";
    row += command.label;
  }
  return row;
}

std::string Padded(std::string_view text, int width) {
  std::string out(text);
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

// The three rows of the title box: the title at the left of row 2, a
// double-lined box holding kBoxText at columns 30-79.
std::string TitleRow(int box_row) {
  const std::size_t inner = static_cast<std::size_t>(kBoxWidth - 2);
  std::string row = Padded(box_row == 0 ? Title() : "", kBoxLeft - 1);
  if (box_row == 1) {
    const std::size_t left = (inner - kBoxText.size()) / 2;
    row += kBoxVertical;
    row += std::string(left, ' ');
    row += kBoxText;
    row += std::string(inner - left - kBoxText.size(), ' ');
    row += kBoxVertical;
  } else {
    row += box_row == 0 ? kBoxTopLeft : kBoxBottomLeft;
    row += std::string(inner, kBoxHorizontal);
    row += box_row == 0 ? kBoxTopRight : kBoxBottomRight;
  }
  return row;
}

std::string BlankRow() { return std::string(kEditorWindowRight, ' '); }

// A row in its colours across all 80 columns, its text, a line end.
void DrawRow(Console& console, std::uint8_t attribute, std::string_view text) {
  console.SetTextAttr(attribute);
  console.ClrEol();
  console.Write(text);
  console.Write(kLineEnd);
}

// Two characters of a signed byte in decimal, right-aligned.
std::string TwoCharacters(std::int8_t value) {
  std::string text = std::to_string(static_cast<int>(value));
  if (text.size() < 2) text.insert(0, 2 - text.size(), ' ');
  return text.substr(0, 2);
}

// A message on row 23 in `foreground` until a key is pressed; then the row
// cleared and the full-screen window of 79 columns.
void ShowRowTwentyThreeMessage(EditorState& state, int foreground, std::string_view text) {
  Console& console = state.console;
  console.SetWindow(1, editor_row::kNoMoreName, kEditorWindowRight, editor_row::kNoMoreName);
  console.TextColor(foreground);
  console.Write(text);
  MenuCharacter(state.keyboard.ReadKey());
  console.ClrScr();
  console.SetWindow(1, 1, kEditorWindowRight, editor_row::kMessage);
}

}  // namespace

void DrawEditorScreen(EditorState& state) {
  Console& console = state.console;
  // The start-up colours stay in force for the clear and row 1.
  console.ClrScr();
  console.Write(" ");
  console.Write(kLineEnd);
  for (int box_row = 0; box_row < 3; ++box_row) {
    DrawRow(console, attr::kWhiteOnBlue, TitleRow(box_row));
  }
  for (int row = 5; row <= 9; ++row) DrawRow(console, attr::kBlackOnCyan, BlankRow());
  DrawRow(console, attr::kBlackOnCyan, Padded("UserName", 36) + "BirthDate");
  DrawRow(console, attr::kBlackOnCyan,
          std::string(26, '-') + std::string(10, ' ') + std::string(14, '-'));
  for (int row = 12; row <= 23; ++row) DrawRow(console, attr::kBlackOnCyan, BlankRow());
  DrawRow(console, attr::kWhiteOnBlue, CommandRow());
  // The message row: no line end, which would scroll the screen.
  console.SetTextAttr(attr::kWhiteOnBlue);
  console.ClrEol();
  console.SetTextAttr(attr::kWhiteOnCyan);
}

std::string DateText(std::int8_t day, std::int8_t month, std::int8_t year) {
  return TwoCharacters(day) + "/" + TwoCharacters(month) + "/" + TwoCharacters(year);
}

void ShowCurrentRecord(EditorState& state) {
  Console& console = state.console;
  const BirthdayRecord& record = state.current_record;
  state.shown_name = record.name();
  console.TextColor(colour::kWhite);
  console.GotoXY(1, editor_row::kRecord);
  console.Write(state.shown_name + std::string(18, ' '));
  console.GotoXY(37, editor_row::kRecord);
  console.Write(DateText(record.day, record.month, record.year));
  console.GotoXY(60, editor_row::kRecord);
  console.Write(std::to_string(state.file.Position()) + "  ");
}

void ReadCommand(EditorState& state) {
  std::uint8_t key = 0;
  do {
    key = MenuCharacter(state.keyboard.ReadKey());
  } while (key == 0 || EditorCommandOf(static_cast<char>(UpperCaseKey(key))) == nullptr);
  state.command_key = key;
  Console& console = state.console;
  console.TextColor(colour::kWhite);
  console.GotoXY(50, editor_row::kChoice);
  console.Write(" Your Choice :");
  console.Write(std::string(1, static_cast<char>(UpperCaseKey(key))));
}

void ShowNoMoreName(EditorState& state) {
  ShowRowTwentyThreeMessage(state, colour::kYellow + colour::kBlink,
                            "No More Name..... Press Any Key...");
}

void ShowRecordChanged(EditorState& state) {
  ShowRowTwentyThreeMessage(state, colour::kLightRed + colour::kBlink, kRecordChangedMessage);
}

}  // namespace natal
