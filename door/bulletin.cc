#include "door/bulletin.h"

#include <chrono>
#include <optional>

#include "common/birthday_file.h"
#include "common/birthday_record.h"
#include "door/config.h"
#include "door/greeting_header.h"
#include "door/run_sequence.h"
#include "doorio/exit_codes.h"
#include "doorio/output.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/host_directory.h"
#include "platform/palette.h"
#include "platform/program_exit.h"
#include "platform/start_directory.h"

namespace natal {
namespace {

// The title's date is framed as the greeting header's is, CP437.
constexpr std::string_view kOpenMark = "\xF3 ";   // "≤ "
constexpr std::string_view kCloseMark = " \xF2";  // " ≥"
// Puts a terminal back to its own colours once the bulletin is shown.
constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kLineEnd = "\r\n";
// The longest weekday, so the dates of the coming week stand in a column.
constexpr std::size_t kWeekdayWidth = 9;

std::string Padded(std::string_view text, std::size_t width) {
  std::string padded(text);
  if (padded.size() < width) padded.append(width - padded.size(), ' ');
  return padded;
}

// "02-Jan-27", the greeting header's date.
std::string DateText(const LocalDateTime& date) {
  return DayText(date.day) + std::string(MonthText(date.month)) + YearText(date.year);
}

// "Birthday Greetings from My BBS, Wednesday ≤ 10-Mar-27 ≥": the
// greeting header's date, framed as it frames it.
struct Title {
  explicit Title(const Bulletin& bulletin)
      : greeting("Birthday Greetings" +
                 (bulletin.bbs_name.empty() ? "" : " from " + bulletin.bbs_name) + ", "),
        weekday(std::string(WeekdayName(bulletin.days[0].date.weekday)) + " "),
        date(DateText(bulletin.days[0].date)) {}
  std::vector<DoorText> Texts() const {
    return {
        {OnBlack(colour::kWhite), greeting},
        {OnBlack(colour::kWhite), weekday},
        {OnBlack(colour::kLightGreen), kOpenMark},
        {OnBlack(colour::kWhite), date},
        {OnBlack(colour::kLightGreen), kCloseMark, true},
    };
  }
  std::string greeting, weekday, date;
};

// The door's line that holds one space, after its header and before its
// notice: the greetings start and end in white, as they do for a caller.
const std::vector<DoorText>& SpaceLine() {
  static const std::vector<DoorText> kLine = {{OnBlack(colour::kWhite), " ", true}};
  return kLine;
}

template <typename Visit>
void ForEachRecord(const BulletinDay& day, Visit&& visit) {
  for (std::size_t at = 0; at < day.records.size(); at += kBirthdayRecordSize) {
    visit(BirthdayRecordView(day.records.data() + at));
  }
}

// The bulletin line by line, each as the texts the door sends (see the
// header), handed to `line` one after the other.
template <typename Line>
void ForEachLine(const Bulletin& bulletin, Line&& line) {
  const Title title(bulletin);
  line(title.Texts());
  line(SpaceLine());
  const BulletinDay& today = bulletin.days[0];
  if (today.records.empty()) line(NoBirthdaysTexts());
  ForEachRecord(today, [&](BirthdayRecordView record) {
    line(GreetingTexts(today.date, record.name(), record.year()));
  });
  line(SpaceLine());
  line(std::vector<DoorText>{{OnBlack(colour::kLightGreen), "In the next seven days:", true}});
  bool any = false;
  std::vector<DoorText> texts;
  for (std::size_t i = 1; i < bulletin.days.size(); ++i) {
    const BulletinDay& day = bulletin.days[i];
    // "Sunday    03-Jan-27  ", the same for each user of the day.
    const std::string when =
        Padded(WeekdayName(day.date.weekday), kWeekdayWidth) + " " + DateText(day.date) + "  ";
    ForEachRecord(day, [&](BirthdayRecordView record) {
      any = true;
      texts.clear();
      texts.push_back({OnBlack(colour::kLightCyan), when});
      texts.push_back({OnBlack(colour::kWhite), record.name()});
      if (const std::optional<int> age = GreetingAge(day.date, record.year())) {
        texts.push_back({OnBlack(colour::kWhite), AgeText(*age)});
      }
      texts.back().ends_line = true;
      line(texts);
    });
  }
  if (!any) line(std::vector<DoorText>{{OnBlack(colour::kWhite), "No birthdays.", true}});
}

// Room for the lines of the bulletin at `per_line` bytes each, so a busy
// week's file is not copied again and again as it grows.
std::size_t SizeFor(const Bulletin& bulletin, std::size_t per_line) {
  std::size_t records = 0;
  for (const BulletinDay& day : bulletin.days) records += day.records.size() / kBirthdayRecordSize;
  return (records + 8) * per_line + 1024;
}

// --- the three renderings -------------------------------------------------

void AppendAnsi(std::optional<TextColour>& current, const DoorText& text, std::string& out) {
  // As the door sends a caller with graphics: a sequence only where the
  // colour changes. The first text always sends one, since the screen's
  // colour before the bulletin is the host's.
  if (!current || text.colour != *current) {
    out += ColourSequence(text.colour.background, text.colour.foreground, text.colour.blink);
    current = text.colour;
  }
  out += text.text;
  if (text.ends_line) out += kLineEnd;
}

bool IsControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// The PC palette's colours, as VGA shows them.
constexpr std::array<std::string_view, 16> kCssColours = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// A CP437 text as the page's UTF-8: every byte as its glyph (a control
// byte too, so nothing in a name can end a line or act), and the five
// characters that could make markup as their references.
void AppendHtmlText(std::string_view cp437, std::string& out) {
  for (char c : cp437) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default: {
        const auto byte = static_cast<std::uint8_t>(c);
        // Printable ASCII is its own glyph.
        if (byte >= 0x20 && byte < 0x7F) {
          out.push_back(c);
        } else {
          out += Cp437Glyph(byte);
        }
      }
    }
  }
}

std::string SpanClass(TextColour colour) {
  std::string classes = "f" + std::to_string(colour.foreground & 15);
  if ((colour.background & 7) != colour::kBlack) {
    classes += " b" + std::to_string(colour.background & 7);
  }
  if (colour.blink == 1) classes += " k";
  return classes;
}

std::string PageStyle() {
  std::string style =
      "html,body{margin:0;background:#000;color:#fff}"
      "pre{margin:0;padding:1em;font-family:monospace;font-size:16px;line-height:1.25}"
      ".k{text-decoration:blink}";
  for (std::size_t i = 0; i < kCssColours.size(); ++i) {
    style += ".f" + std::to_string(i) + "{color:" + std::string(kCssColours[i]) + "}";
  }
  for (std::size_t i = 1; i < 8; ++i) {
    style += ".b" + std::to_string(i) + "{background:" + std::string(kCssColours[i]) + "}";
  }
  return style;
}

// The page up to its text: the title (the title line's words), the style
// and the policy that lets the page fetch and run nothing.
std::string PageHead(const Bulletin& bulletin) {
  std::string title;
  const Title title_line(bulletin);
  for (const DoorText& text : title_line.Texts()) AppendHtmlText(text.text, title);
  return "<!DOCTYPE html>\n"
         "<html lang=\"en\">\n"
         "<head>\n"
         "<meta charset=\"utf-8\">\n"
         // Nothing on the page may fetch or run anything, whatever a name holds.
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'\">\n"
         "<meta name=\"viewport\" content=\"width=device-width\">\n"
         "<title>" +
         title +
         "</title>\n"
         "<style>" +
         PageStyle() +
         "</style>\n"
         "</head>\n"
         "<body>\n"
         "<pre>";
}

// --- the run --------------------------------------------------------------

// One line for the sysop and the exit code.
int Refuse(std::string_view line, int code) {
  WriteStandardErrorText(std::string(line) + "\n");
  return code;
}

std::string BoardName() {
  if (!FileExists(kConfigFileName)) return {};
  return ReadConfigLines({0, 0, config_limit::kBulletinBbsName})[2];
}

// The start options the bulletin cannot take: the line told and the exit
// code, none when it can go on; any other word is passed over, each told.
std::optional<int> RefusedOptions(const StartOptions& options) {
  if (!options.error.empty()) return Refuse(options.error, exit_code::kUsageError);
  // The other modes and a caller's drop file cannot go with it; any other
  // word is passed over, as a door run passes over a host's extra ones.
  const bool other_mode =
      !options.mode_args.empty() && ModeOf(options.mode_args) != NatalKMode::kDoorRun;
  if (other_mode || options.drop_file) {
    return Refuse("--bulletin only writes the bulletin files: it takes no " +
                      (options.drop_file ? std::string("-D") : options.mode_args[0]) +
                      " (run the door without --bulletin)",
                  exit_code::kUsageError);
  }
  for (const std::string& arg : options.mode_args) {
    WriteStandardErrorText("Natal-K --bulletin ignored the argument " + arg +
                           ": it takes no other\n");
  }
  return std::nullopt;
}

// The week's birthdays from the board's birthday file, which is only read:
// the bulletin never creates it. The file's DOS error, 0 when it was read.
int GatherFromBoard(const LocalDateTime& today, Bulletin& bulletin) {
  BirthdayFile data;
  if (const int error = data.OpenForReading(); error != 0) return error;
  const std::array<LocalDateTime, kBulletinDays> dates = BulletinDates(today);
  for (int i = 0; i < kBulletinDays; ++i) bulletin.days[i].date = dates[i];
  GatherBulletin(data, bulletin);
  data.Close();
  return 0;
}

int WriteBulletin(const StartOptions& options, Clock& clock) {
  if (const std::optional<int> code = RefusedOptions(options)) return *code;
  // Opened before the door directory is entered: a relative DIR is the
  // host's, from where it started the door, as a relative -D path is.
  HostDirectory directory;
  if (const std::string line =
          directory.Open(*options.bulletin_directory, "the bulletin directory");
      !line.empty()) {
    return Refuse(line, exit_code::kDirectoryUnusable);
  }
  if (!options.door_directory.empty()) {
    if (const std::string line = EnterDoorDirectory(options.door_directory); !line.empty()) {
      return Refuse(line, exit_code::kDirectoryUnusable);
    }
  }
  Bulletin bulletin;
  bulletin.bbs_name = BoardName();
  if (const int error = GatherFromBoard(clock.Now(), bulletin); error != 0) {
    return Refuse("Error opening file Natal-K.Dat (" + std::string(DosErrorText(error)) +
                      "): no bulletin written; the door directory holds it (--dir DIR)",
                  exit_code::kDataFileUnusable);
  }
  // One after the other: a failure leaves the files already written whole
  // and the one it met as it was.
  directory.ReplaceFile(kBulletinAnsiName, BulletinAnsi(bulletin));
  directory.ReplaceFile(kBulletinTextName, BulletinPlainText(bulletin));
  directory.ReplaceFile(kBulletinPageName, BulletinPage(bulletin));
  return exit_code::kNormal;
}

}  // namespace

std::array<LocalDateTime, kBulletinDays> BulletinDates(const LocalDateTime& today) {
  using namespace std::chrono;
  const sys_days first = year_month_day{year{today.year}, month{static_cast<unsigned>(today.month)},
                                        day{static_cast<unsigned>(today.day)}};
  std::array<LocalDateTime, kBulletinDays> dates;
  for (int i = 0; i < kBulletinDays; ++i) {
    const sys_days at = first + days{i};
    const year_month_day date{at};
    LocalDateTime& out = dates[static_cast<std::size_t>(i)];
    out = LocalDateTime{};
    out.year = static_cast<int>(date.year());
    out.month = static_cast<int>(static_cast<unsigned>(date.month()));
    out.day = static_cast<int>(static_cast<unsigned>(date.day()));
    out.weekday = static_cast<int>(weekday{at}.c_encoding());
  }
  return dates;
}

void GatherBulletin(BirthdayFile& data, Bulletin& bulletin) {
  for (BulletinDay& day : bulletin.days) day.records.clear();
  // One cheap test per record, as the door's own pass makes: a bit for
  // each of the eight days' day-and-month bytes. The door's rule decides
  // only for the rare record that passes it.
  std::array<std::uint64_t, 65536 / 64> wanted{};
  for (const BulletinDay& day : bulletin.days) {
    const unsigned key = BirthdayRecordView::DayAndMonth(day.date.day, day.date.month);
    wanted[key >> 6] |= std::uint64_t{1} << (key & 63);
  }
  data.Rewind();
  data.ScanToEnd([&](std::int64_t, BirthdayRecordView record) {
    const unsigned key = record.day_and_month();
    if (((wanted[key >> 6] >> (key & 63)) & 1) == 0) return;
    for (BulletinDay& day : bulletin.days) {
      if (IsBirthdayOn(day.date, record.day(), record.month())) {
        day.records.insert(day.records.end(), record.bytes().begin(), record.bytes().end());
        return;
      }
    }
  });
}

std::string BulletinAnsi(const Bulletin& bulletin) {
  std::string out;
  out.reserve(SizeFor(bulletin, 80));
  std::optional<TextColour> current;
  ForEachLine(bulletin, [&](const std::vector<DoorText>& texts) {
    for (const DoorText& text : texts) AppendAnsi(current, text, out);
  });
  out += kResetAttributes;
  return out;
}

std::string BulletinPlainText(const Bulletin& bulletin) {
  std::string out;
  out.reserve(SizeFor(bulletin, 64));
  ForEachLine(bulletin, [&](const std::vector<DoorText>& texts) {
    for (const DoorText& text : texts) {
      for (char c : text.text) out.push_back(IsControlByte(c) ? '?' : c);
      if (text.ends_line) out += kLineEnd;
    }
  });
  return out;
}

std::string BulletinPage(const Bulletin& bulletin) {
  std::string out = PageHead(bulletin);
  out.reserve(SizeFor(bulletin, 160));
  ForEachLine(bulletin, [&](const std::vector<DoorText>& texts) {
    std::optional<TextColour> open;
    for (const DoorText& text : texts) {
      if (!text.text.empty() && (!open || text.colour != *open)) {
        if (open) out += "</span>";
        out += "<span class=\"" + SpanClass(text.colour) + "\">";
        open = text.colour;
      }
      AppendHtmlText(text.text, out);
    }
    if (open) out += "</span>";
    out += "\n";
  });
  out +=
      "</pre>\n"
      "</body>\n"
      "</html>\n";
  return out;
}

int RunBulletin(const StartOptions& options, Clock& clock) {
  try {
    return WriteBulletin(options, clock);
  } catch (const RunTimeError& error) {
    return Refuse(error.ReportLine(), error.number() & 0xFF);
  } catch (const ProgramExit& end) {
    return end.code;
  }
}

}  // namespace natal
