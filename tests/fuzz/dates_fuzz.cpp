// DateBefore, the number conversion and the DOS text reader on arbitrary input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "fixture/writer.hpp"
#include "screen/dos_files.hpp"
#include "screen/text_file.hpp"

namespace {

std::string Directory() {
  static std::string dir = fixture::TempDirectory("fuzz-dates");
  return dir;
}

void FillMonths() {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (std::size_t m = 1; m <= 12; ++m) screen::MonthNames[m] = months[m - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FillMonths();
  std::string text(reinterpret_cast<const char*>(data), size);
  int days = size > 0 ? data[0] % 40 - 5 : 0;
  std::string date = screen::DateBefore(text.substr(0, 12), days);
  if (date.size() < 9) __builtin_trap();  // DD-Mon-YY at the least
  int value = 0;
  if (screen::ParseNumber(text.substr(0, 8), value) && (value < -32768 || value > 32767))
    __builtin_trap();

  std::string path = Directory() + "/T.TXT";
  fixture::WriteFile(path, text);
  screen::TextReader reader;
  screen::OpenText(reader, path);
  std::string line;
  std::size_t lines = 0;
  while (screen::ReadLine(reader, line, 255)) {
    if (line.size() > 255 || line.find('\x1a') != std::string::npos) __builtin_trap();
    if (++lines > size + 1) __builtin_trap();  // every line uses up at least one byte
  }
  screen::CloseText(reader);
  return 0;
}
