/*
 * Works out from a string of keys how a prompt ends and how many characters it uses up, and parses
 * typed numbers. Both prompt functions walk the string from its start, stop at the key that ends
 * the prompt and leave the rest unread; running out first gives nullopt. Nothing is kept between
 * calls, so the string must begin with the prompt's first key.
 */
#include "monkey/prompt_model.hpp"

namespace monkey {
namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

int DigitValue(char c, int base) {
  int digit = -1;
  if (c >= '0' && c <= '9')
    digit = c - '0';
  else if (c >= 'a' && c <= 'f')
    digit = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    digit = c - 'A' + 10;
  // Letters fail in decimal: 'A' is 10, which is not below base 10 but is below 16.
  return digit < base ? digit : -1;
}

}  // namespace

std::optional<YesNoAnswer> AnswerYesNo(const std::string& chars, char first, char second) {
  first = Upper(first);
  second = Upper(second);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char c = Upper(chars[i]);
    if (c == '\r') c = first;
    // With 'Y' and 'N', "x" followed by Enter gives Used 2 and Yes true.
    if (c == first || c == second) return YesNoAnswer{i + 1, c == first};
  }
  return std::nullopt;
}

std::optional<FieldOutcome> EditFieldOutcome(const std::string& chars,
                                             const std::string& defaultText, std::size_t width) {
  std::string text = defaultText.substr(0, width);
  std::size_t point = 0;
  bool firstKey = true;
  for (std::size_t i = 0; i < chars.size();) {
    auto c = static_cast<unsigned char>(chars[i++]);
    if (c >= 32) {
      // A printable first key replaces the default; after any other first key, even an ignored
      // one, typing edits it instead.
      if (firstKey) {
        text.clear();
        point = 0;
      }
      if (text.size() < width) text.insert(point++, 1, static_cast<char>(c));
    } else if (c == 8) {
      if (point > 0) text.erase(--point, 1);
    } else if (c == 13) {
      return FieldOutcome{i, text};
    } else if (c == 27) {
      // Esc gives back the whole default, even where the edited copy was cut to width.
      return FieldOutcome{i, defaultText};
    } else if (c == 0) {
      if (i == chars.size()) return std::nullopt;  // the scan code is still to come
      switch (static_cast<unsigned char>(chars[i++])) {
        case 75:
          if (point > 0) --point;
          break;
        case 77:
          if (point < text.size()) ++point;
          break;
        case 71:
          point = 0;
          break;
        case 79:
          point = text.size();
          break;
        case 83:
          if (point < text.size()) text.erase(point, 1);
          break;
        default:
          break;
      }
    }
    firstKey = false;
  }
  return std::nullopt;
}

std::optional<long> NumberOf(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // Catches blank text and a lone sign or '$', which would otherwise come out as 0.
  if (i == text.size()) return std::nullopt;
  long value = 0;
  for (; i < text.size(); ++i) {
    int digit = DigitValue(text[i], base);
    if (digit < 0) return std::nullopt;
    // The fields hold five characters at most, so this cannot overflow.
    value = value * base + digit;
  }
  return negative ? -value : value;
}

}  // namespace monkey
