// What the prompts that read the keyboard directly (the Quit? question, the node
// field, the level field) make of a run of characters. They do not go back to
// the polling loop between keys, so the monkey sends a prompt all the
// characters it will read at once and must know where the prompt stops.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace monkey {

struct YesNoAnswer {
  std::size_t Used;  // characters read, the answering one included
  bool Yes;
};

// The answer a two-letter question gives to the characters: each is put in upper
// case, Enter stands for the first letter, every other character is passed over.
// Nothing when no character answers.
std::optional<YesNoAnswer> AnswerYesNo(const std::string& chars, char first, char second);

struct FieldOutcome {
  std::size_t Used;  // characters read, the Enter or Esc that ended the field included
  std::string Text;
};

// The text the one-line field returns after the characters, from the default and
// a width. Nothing while the field is still open after the last one.
std::optional<FieldOutcome> EditFieldOutcome(const std::string& chars,
                                             const std::string& defaultText, std::size_t width);

// The whole number a text stands for: leading blanks, an optional sign, then
// decimal digits or '$' and hexadecimal digits, and nothing after them.
std::optional<long> NumberOf(const std::string& text);

}  // namespace monkey
