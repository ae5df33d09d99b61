#include "tools/natal_host/login.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "platform/ascii.h"

namespace natal::host {
namespace {

// The sets in the order the question offers them.
constexpr CallerCharset kAskedCharsets[] = {CallerCharset::kUtf8, CallerCharset::kCp437,
                                            CallerCharset::kAscii};

// "Which characters does your terminal show: UTF-8, CP437 or ASCII
// (u/C/a)? ": the capital letter is what Enter gives, as in (Y/n).
std::string CharsetQuestion(CallerCharset offered) {
  std::string names;
  std::string letters;
  for (std::size_t i = 0; i < std::size(kAskedCharsets); ++i) {
    const CallerCharsetNames& charset = NamesOf(kAskedCharsets[i]);
    if (i > 0) {
      names += i + 1 == std::size(kAskedCharsets) ? " or " : ", ";
      letters += '/';
    }
    names += charset.shown;
    letters += charset.charset == offered ? charset.letter : LowerCaseLetter(charset.letter);
  }
  return "Which characters does your terminal show: " + names + " (" + letters + ")? ";
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string FullName(const CallerAnswers& caller) {
  return caller.last_name.empty() ? caller.first_name : caller.first_name + " " + caller.last_name;
}

bool IsBoardKeyword(const std::string& name) { return SameIgnoringCase(Trimmed(name), "ALL"); }

std::string LoginDialogue::Start() { return Prompt(); }

std::size_t LoginDialogue::Limit() const {
  switch (step_) {
    case Step::kFirstName:
      return kFirstNameLimit;
    case Step::kLastName:
      // Room for the space between the names.
      return kNameLimit - 1 - answers_.first_name.size();
    case Step::kLocation:
      return kLocationLimit;
    case Step::kTerminal:
    case Step::kCharset:
    case Step::kDone:
      break;
  }
  return 0;
}

std::string LoginDialogue::Prompt() const {
  switch (step_) {
    case Step::kFirstName:
      return "What is your first name? ";
    case Step::kLastName:
      return "What is your last name? ";
    case Step::kLocation:
      return "Where are you calling from? ";
    case Step::kTerminal:
      return "Does your terminal show ANSI colours (Y/n)? ";
    case Step::kCharset:
      return CharsetQuestion(offered_);
    case Step::kDone:
      break;
  }
  return {};
}

std::string LoginDialogue::EndLine() {
  std::string answer = Trimmed(line_);
  line_.clear();
  std::string out = "\r\n";
  switch (step_) {
    case Step::kFirstName:
      // A caller must have a name; ask again.
      if (answer.empty()) return out + Prompt();
      answers_.first_name = answer;
      step_ = Step::kLastName;
      break;
    case Step::kLastName:
      answers_.last_name = answer;
      if (IsBoardKeyword(FullName(answers_))) {
        // Named so, the caller would be every user at the door's flag step.
        answers_ = {};
        step_ = Step::kFirstName;
        return out + "That name is the board's own; please give yours.\r\n" + Prompt();
      }
      step_ = Step::kLocation;
      break;
    case Step::kLocation:
      answers_.location = answer;
      step_ = Step::kTerminal;
      break;
    case Step::kTerminal:
    case Step::kCharset:
    case Step::kDone:
      return {};
  }
  return out + Prompt();
}

std::string LoginDialogue::AnswerTerminal(char key) {
  if (key == 'n' || key == 'N') {
    answers_.ansi = false;
  } else if (key == 'y' || key == 'Y' || key == '\r' || key == '\n') {
    answers_.ansi = true;
  } else {
    return {};  // only yes, no or Enter answer this
  }
  step_ = Step::kCharset;
  enter_after_key_ = key != '\r' && key != '\n';
  return std::string(answers_.ansi ? "Yes" : "No") + "\r\n" + Prompt();
}

std::string LoginDialogue::AnswerCharset(char key) {
  if (key == '\r' || key == '\n') {
    answers_.charset = offered_;
  } else {
    const CallerCharsetNames* picked = nullptr;
    for (const CallerCharsetNames& charset : kCallerCharsets) {
      if (charset.letter == UpperCaseLetter(key)) picked = &charset;
    }
    if (picked == nullptr) return {};  // only the three letters or Enter answer this
    answers_.charset = picked->charset;
  }
  step_ = Step::kDone;
  enter_after_key_ = key != '\r' && key != '\n';
  return std::string(NamesOf(answers_.charset).shown) + "\r\n";
}

// One key of a typed line: Enter ends it, Backspace erases, a letter
// within the limit is echoed; other control keys mean nothing here.
std::string LoginDialogue::TypeKey(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  if (c == '\r' || c == '\n') return EndLine();
  if (c == '\b' || byte == 0x7F) {
    if (line_.empty()) return {};
    line_.pop_back();
    return "\b \b";
  }
  const bool letter = (byte >= 0x20 && byte < 0x7F) || (eight_bit_ && byte >= 0x80 && byte < 0xFF);
  if (!letter || line_.size() >= Limit()) return {};
  line_.push_back(c);
  return std::string(1, c);
}

std::string LoginDialogue::Feed(std::string_view typed) {
  std::string out;
  // Only within one burst: a key that comes later was typed after the
  // caller was asked, and answers.
  enter_after_key_ = false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    // A caller used to Enter after every answer types one after a letter:
    // sent with it, it is no answer to what comes next, nor the door's.
    if (std::exchange(enter_after_key_, false) && (c == '\r' || c == '\n' || c == '\0')) {
      continue;
    }
    if (done()) {
      leftover_.append(typed.substr(i));
      break;
    }
    if (step_ == Step::kTerminal) {
      out += AnswerTerminal(c);
    } else if (step_ == Step::kCharset) {
      out += AnswerCharset(c);
    } else {
      out += TypeKey(c);
    }
  }
  return out;
}

}  // namespace natal::host
