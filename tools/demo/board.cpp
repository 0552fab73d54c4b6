/*
 * Builds the text lines of the demo's log, error and questionnaire files as plain strings without
 * line ends; writing them is left to the callers. A SYSTEM.LOG line is LogStamp's text with
 * OnlineText or OfflineText put after it, while ErrorEntry and AnswersBlock return whole blocks in
 * file order.
 */
#include "demo/board.hpp"

namespace demo {
namespace {

constexpr std::size_t AnswersNameWidth = 22;
// The longest question has 40 characters, so at least two blanks stand before its answer.
constexpr std::size_t QuestionWidth = 42;

// Only widens: a longer text stays whole and pushes what follows it to the right.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

}  // namespace

const char* const MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const std::string OpeningLine(60, '*');

// Appended to a string of its own: g++ 12 at -O3 reports a false overlap for
// the char pointer + temporary string form.
std::string TwoDigits(int value) {
  // 7 gives "07" and 12 stays "12"; values over 99 keep all their digits.
  std::string text(value < 10 ? 1 : 0, '0');
  text += std::to_string(value);
  return text;
}

std::string LogStamp(int day, int month, int year, int minute) {
  // Month 0 or 13 would read outside MonthNames. Minute 861 gives 14:21.
  return TwoDigits(day) + "-" + MonthNames[month - 1] + "-" + TwoDigits(year % 100) + " " +
         TwoDigits(minute / 60) + ":" + TwoDigits(minute % 60) + "  ";
}

std::string OnlineText(const std::string& name, std::uint16_t speed, int node) {
  // Both forms keep " online at " right after the name, the marker by which RecallLogOns finds
  // where the name ends.
  std::string how = speed == 0 ? "at the local console" : "at " + std::to_string(speed) + " baud";
  return name + " online " + how + ", node " + std::to_string(node);
}

std::string OfflineText(const std::string& name) {
  return name + " offline";
}

std::vector<std::string> ErrorEntry(const std::string& date, const std::string& time,
                                    const std::string& error, const std::string& module, int node) {
  return {"Date    : " + date + " " + time, "Version : Tarnwick 2.10, node " + std::to_string(node),
          "Error   : " + error, "Module  : " + module, ""};
}

std::vector<std::string> AnswersBlock(const std::string& name, const std::string& date,
                                      const std::string& time, const Answers& answers) {
  auto line = [](const char* question, const std::string& answer) {
    return "   " + Padded(question, QuestionWidth) + answer;
  };
  return {"** " + Padded(name, AnswersNameWidth) + " answered " + date + " " + time,
          line("Where did you hear about Harbour Lights?", answers.Heard),
          line("What computer do you call from?", answers.Computer),
          line("What would you like to find here?", answers.Wanted),
          line("Do you agree to the rules of this board?", answers.Agreed)};
}

}  // namespace demo
