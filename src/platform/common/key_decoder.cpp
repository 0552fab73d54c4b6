// Terminal bytes to the PC key stream. Terminfo tells the sequences of the
// terminal in TERM; the xterm and VT220 forms (with their modifier parameter) are
// decoded by rule as well, because tmux, screen and terminal emulators send them
// whatever TERM says.
#include "platform/key_decoder.hpp"

#include "platform/cp437.hpp"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <optional>

namespace platform {
namespace {

constexpr char Esc = 27;
// An unfinished sequence is waited for until its final byte or the Esc delay,
// however the terminal's bytes are split into reads; only one beyond this
// length is dropped at once, so the buffer stays bounded.
constexpr std::size_t LongestSequence = 4096;

// The scan codes of one key, plain and with each modifier (as the PC BIOS gives them).
struct KeyCodes {
  std::uint8_t Plain, Shift, Alt, Ctrl;
};

constexpr KeyCodes UpKey{72, 72, 152, 141};
constexpr KeyCodes DownKey{80, 80, 160, 145};
constexpr KeyCodes LeftKey{75, 75, 155, 115};
constexpr KeyCodes RightKey{77, 77, 157, 116};
constexpr KeyCodes HomeKey{71, 71, 151, 119};
constexpr KeyCodes EndKey{79, 79, 159, 117};
constexpr KeyCodes PgUpKey{73, 73, 153, 132};
constexpr KeyCodes PgDnKey{81, 81, 161, 118};
constexpr KeyCodes InsKey{82, 82, 162, 146};
constexpr KeyCodes DelKey{83, 83, 163, 147};
constexpr KeyCodes CentreKey{76, 76, 76, 143};  // keypad 5
constexpr std::uint8_t ShiftTab = 15;
constexpr std::uint8_t CtrlAtScanCode = 3;  // Ctrl-@ (byte 0) on the PC: 0, 3

constexpr KeyCodes FunctionKey(int n) {
  if (n == 11) return {133, 135, 139, 137};
  if (n == 12) return {134, 136, 140, 138};
  auto i = static_cast<std::uint8_t>(n - 1);
  return {static_cast<std::uint8_t>(59 + i), static_cast<std::uint8_t>(84 + i),
          static_cast<std::uint8_t>(104 + i), static_cast<std::uint8_t>(94 + i)};
}

// The xterm modifier parameter is 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8). The PC has
// one code per key and shift state; Alt wins over Ctrl, Ctrl over Shift.
std::uint8_t WithModifier(const KeyCodes& key, long modifier) {
  long bits = modifier > 1 ? modifier - 1 : 0;
  if (bits & (2 | 8)) return key.Alt;
  if (bits & 4) return key.Ctrl;
  if (bits & 1) return key.Shift;
  return key.Plain;
}

struct Parsed {
  enum Kind { Incomplete, Swallow, Extended, Character } What = Swallow;
  std::size_t Length = 0;
  std::uint8_t Code = 0;
};

Parsed Extended(std::size_t length, std::uint8_t code) {
  return {Parsed::Extended, length, code};
}
Parsed Swallowed(std::size_t length) {
  return {Parsed::Swallow, length, 0};
}

// Keys of the form CSI n ~ (VT220). 25-34 are VT220 F13-F20, which the Linux
// console and rxvt send for Shift-F3 to Shift-F10.
std::optional<KeyCodes> TildeKey(long n) {
  switch (n) {
    case 1:
    case 7:
      return HomeKey;
    case 2:
      return InsKey;
    case 3:
      return DelKey;
    case 4:
    case 8:
      return EndKey;
    case 5:
      return PgUpKey;
    case 6:
      return PgDnKey;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(static_cast<int>(n - 10));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(static_cast<int>(n - 11));
    case 23:
      return FunctionKey(11);
    case 24:
      return FunctionKey(12);
    default:
      break;
  }
  static constexpr long Vt220Shifted[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i)
    if (Vt220Shifted[i] == n) {
      std::uint8_t code = FunctionKey(i + 3).Shift;
      return KeyCodes{code, code, code, code};
    }
  return std::nullopt;
}

std::optional<KeyCodes> CursorKey(char final) {
  switch (final) {
    case 'A':
      return UpKey;
    case 'B':
      return DownKey;
    case 'C':
      return RightKey;
    case 'D':
      return LeftKey;
    case 'H':
      return HomeKey;
    case 'F':
      return EndKey;
    case 'E':
    case 'G':
      return CentreKey;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final - 'P' + 1);
    default:
      return std::nullopt;
  }
}

// Parameters "n;m" of a CSI sequence; false when they are not plain numbers
// (private leaders such as '?' or '<' belong to replies and mouse reports).
bool Numbers(const std::string& text, std::vector<long>& numbers) {
  long value = 0;
  bool any = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > 9999) return false;
      any = true;
    } else if (c == ';') {
      numbers.push_back(any ? value : -1);
      value = 0;
      any = false;
    } else {
      return false;
    }
  }
  if (!text.empty()) numbers.push_back(any ? value : -1);
  return true;
}

Parsed LinuxFunctionKey(const std::string& in) {
  if (in.size() < 4) return {Parsed::Incomplete};
  char c = in[3];
  if (c >= 'A' && c <= 'E') return Extended(4, FunctionKey(c - 'A' + 1).Plain);
  return Swallowed(4);
}

// in begins with ESC [.
Parsed ParseCsi(const std::string& in) {
  if (in.size() <= 2) return {Parsed::Incomplete};
  if (in[2] == '[') return LinuxFunctionKey(in);
  std::size_t i = 2;
  while (i < in.size() && in[i] >= 0x30 && in[i] <= 0x3F) ++i;
  std::size_t parametersEnd = i;
  // rxvt ends its shifted keys with '$', which is an intermediate byte elsewhere.
  const bool rxvtShifted = i < in.size() && in[i] == '$' && i > 2;
  while (!rxvtShifted && i < in.size() && in[i] >= 0x20 && in[i] <= 0x2F) ++i;
  if (i >= in.size()) return i > LongestSequence ? Swallowed(i) : Parsed{Parsed::Incomplete};
  char final = in[i];
  if ((final < 0x40 || final > 0x7E) && !rxvtShifted)
    return Swallowed(i);  // broken: drop up to the stray byte
  std::size_t length = i + 1;
  std::vector<long> numbers;
  if (parametersEnd != i || !Numbers(in.substr(2, parametersEnd - 2), numbers))
    return Swallowed(length);
  long first = numbers.empty() ? -1 : numbers[0];
  long modifier = numbers.size() > 1 ? numbers[1] : 1;

  if (final == 'M' && numbers.empty()) {  // X10 mouse report: three more bytes
    return in.size() < length + 3 ? Parsed{Parsed::Incomplete} : Swallowed(length + 3);
  }
  if (final == 'Z') return Extended(length, ShiftTab);
  if (final >= 'a' && final <= 'd') {  // rxvt Shift-arrows
    static constexpr KeyCodes arrows[] = {UpKey, DownKey, RightKey, LeftKey};
    return Extended(length, arrows[final - 'a'].Plain);
  }
  if (auto key = CursorKey(final)) return Extended(length, WithModifier(*key, modifier));
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    auto key = TildeKey(first);
    if (!key) return Swallowed(length);
    if (final == '^') modifier = 5;  // rxvt: Ctrl
    if (final == '$') modifier = 2;  // rxvt: Shift
    if (final == '@') modifier = 6;  // rxvt: Ctrl-Shift
    return Extended(length, WithModifier(*key, modifier));
  }
  return Swallowed(length);
}

// in begins with ESC O (SS3): application-mode cursor and keypad keys, F1-F4.
Parsed ParseSs3(const std::string& in) {
  // Old xterms put the modifier here: ESC O 2 P, or ESC O 1 ; 2 P. The last number counts.
  std::size_t i = 2;
  long modifier = 0;
  while (i < in.size() && ((in[i] >= '0' && in[i] <= '9') || in[i] == ';')) {
    if (in[i] == ';')
      modifier = 0;
    else if (modifier < 1000)
      modifier = modifier * 10 + (in[i] - '0');
    ++i;
  }
  if (i >= in.size()) return i > LongestSequence ? Swallowed(i) : Parsed{Parsed::Incomplete};
  char final = in[i];
  if (final < 0x40 || final > 0x7E) return Swallowed(i);
  std::size_t length = i + 1;
  if (auto key = CursorKey(final)) return Extended(length, WithModifier(*key, modifier));
  if (final >= 'a' && final <= 'd') {  // rxvt Ctrl-arrows
    static constexpr KeyCodes arrows[] = {UpKey, DownKey, RightKey, LeftKey};
    return Extended(length, arrows[final - 'a'].Ctrl);
  }
  if (final == 'M') return {Parsed::Character, length, 13};  // keypad Enter
  if (final == 'X') return {Parsed::Character, length, '='};
  if (final >= 'j' && final <= 'y') {
    static constexpr char keypad[] = "*+,-./0123456789";
    return {Parsed::Character, length, static_cast<std::uint8_t>(keypad[final - 'j'])};
  }
  return Swallowed(length);
}

DecodeResult Emit(const Parsed& p, std::size_t& used, std::vector<std::uint8_t>& out) {
  used = p.Length;
  if (p.What == Parsed::Extended) {
    out.push_back(0);
    out.push_back(p.Code);
  } else if (p.What == Parsed::Character) {
    out.push_back(p.Code);
  }
  return DecodeResult::Done;
}

// Esc, then the character as an Alt key when the PC has one, else as itself.
DecodeResult EscapeThen(unsigned char c, std::size_t& used, std::vector<std::uint8_t>& out) {
  std::uint8_t scan = c == static_cast<unsigned char>(Esc) ? 0 : AltScanCode(c);
  if (scan == 0) {
    out.push_back(27);
    used = 1;
  } else {
    out.push_back(0);
    out.push_back(scan);
    used = 2;
  }
  return DecodeResult::Done;
}

// The Alt form of a function key in any of its shift states; 0 for other keys.
std::uint8_t AltFunctionKey(std::uint8_t code) {
  for (int n = 1; n <= 12; ++n) {
    const KeyCodes key = FunctionKey(n);
    if (code == key.Plain || code == key.Shift || code == key.Ctrl || code == key.Alt)
      return key.Alt;
  }
  return 0;
}

DecodeResult DecodeEscape(const KeyDecoder& decoder, const std::string& input, bool final,
                          std::size_t& used, std::vector<std::uint8_t>& out);

// in begins with two Esc bytes. Terminals such as urxvt and PuTTY send Alt with
// a function key as Esc before the key's own sequence: that is the Alt key. Any
// other key behind the first Esc stays Esc and then that key. Only one Esc is
// looked through, so a run of Esc bytes costs no more than one.
std::optional<DecodeResult> AltBeforeFunctionKey(const KeyDecoder& decoder,
                                                 const std::string& input, bool final,
                                                 std::size_t& used,
                                                 std::vector<std::uint8_t>& out) {
  if (input.size() > 2 && input[2] == Esc) return std::nullopt;
  std::size_t keyUsed = 0;
  std::vector<std::uint8_t> key;
  if (DecodeEscape(decoder, input.substr(1), final, keyUsed, key) == DecodeResult::NeedMore)
    return DecodeResult::NeedMore;
  if (key.size() != 2 || key[0] != 0) return std::nullopt;
  const std::uint8_t alt = AltFunctionKey(key[1]);
  if (alt == 0) return std::nullopt;
  return Emit(Extended(1 + keyUsed, alt), used, out);
}

DecodeResult DecodeEscape(const KeyDecoder& decoder, const std::string& input, bool final,
                          std::size_t& used, std::vector<std::uint8_t>& out) {
  std::size_t best = 0;
  std::uint8_t bestCode = 0;
  bool beginsKnown = false;
  for (const auto& [sequence, code] : decoder.Sequences) {
    if (sequence.size() > best && input.compare(0, sequence.size(), sequence) == 0) {
      best = sequence.size();
      bestCode = code;
    } else if (sequence.size() > input.size() && sequence.compare(0, input.size(), input) == 0) {
      beginsKnown = true;
    }
  }
  if (best > 0) return Emit(Extended(best, bestCode), used, out);
  if (input.size() == 1) {
    if (!final) return DecodeResult::NeedMore;
    out.push_back(27);
    used = 1;
    return DecodeResult::Done;
  }
  char second = input[1];
  if (second == Esc)
    if (auto alt = AltBeforeFunctionKey(decoder, input, final, used, out)) return *alt;
  if (second == '[' || second == 'O') {
    Parsed p = second == '[' ? ParseCsi(input) : ParseSs3(input);
    if (p.What != Parsed::Incomplete) return Emit(p, used, out);
    if (!final) return DecodeResult::NeedMore;
    if (input.size() == 2) return EscapeThen(static_cast<unsigned char>(second), used, out);
    return Emit(Swallowed(input.size()), used, out);  // the rest never came
  }
  if (beginsKnown && !final) return DecodeResult::NeedMore;
  return EscapeThen(static_cast<unsigned char>(second), used, out);
}

// Terminfo capabilities that name a key with one scan code.
struct NamedKey {
  const char* Name;
  std::uint8_t Code;
};

constexpr NamedKey NamedKeys[] = {
    {"kcuu1", 72},  {"kcud1", 80},  {"kcub1", 75},  {"kcuf1", 77},  {"khome", 71},  {"kend", 79},
    {"kpp", 73},    {"knp", 81},    {"kdch1", 83},  {"kich1", 82},  {"kcbt", 15},   {"kb2", 76},
    {"ka1", 71},    {"ka3", 73},    {"kc1", 79},    {"kc3", 81},    {"kbeg", 76},   {"kLFT", 75},
    {"kRIT", 77},   {"kHOM", 71},   {"kEND", 79},   {"kDC", 83},    {"kIC", 82},    {"kNXT", 81},
    {"kPRV", 73},   {"kri", 72},    {"kind", 80},   {"kUP", 72},    {"kDN", 80},    {"kLFT5", 115},
    {"kRIT5", 116}, {"kUP5", 141},  {"kDN5", 145},  {"kHOM5", 119}, {"kEND5", 117}, {"kPRV5", 132},
    {"kNXT5", 118}, {"kDC5", 147},  {"kIC5", 146},  {"kLFT3", 155}, {"kRIT3", 157}, {"kUP3", 152},
    {"kDN3", 160},  {"kHOM3", 151}, {"kEND3", 159}, {"kPRV3", 153}, {"kNXT3", 161}, {"kDC3", 163},
    {"kIC3", 162},
};

std::string StringCapability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

// kfN in the layout of the terminal. xterm: kf13-24 Shift, kf25-36 Ctrl, kf37-48
// Ctrl-Shift, kf49-60 Alt. VT220 (Linux console, rxvt; kf13 is CSI 25~): Shift-Fn
// sends F(n+10), so kf11-kf20 are Shift-F1 to Shift-F10.
std::uint8_t FunctionKeyCode(int n, bool vt220) {
  if (vt220) {
    if (n <= 10) return FunctionKey(n).Plain;
    if (n <= 20) return FunctionKey(n - 10).Shift;
    return 0;
  }
  if (n <= 12) return FunctionKey(n).Plain;
  if (n <= 24) return FunctionKey(n - 12).Shift;
  if (n <= 48) return FunctionKey((n - 25) % 12 + 1).Ctrl;
  if (n <= 63) return FunctionKey((n - 49) % 12 + 1).Alt;
  return 0;
}

void ReadTerminfo(KeyDecoder& decoder) {
  auto add = [&decoder](const std::string& sequence, std::uint8_t code) {
    if (sequence.size() >= 2 && sequence[0] == Esc && code != 0) decoder.Sequences[sequence] = code;
  };
  for (const NamedKey& key : NamedKeys) add(StringCapability(key.Name), key.Code);
  const bool vt220 = StringCapability("kf13") == "\033[25~";
  for (int n = 1; n <= 63; ++n) {
    std::string name = "kf" + std::to_string(n);
    add(StringCapability(name.c_str()), FunctionKeyCode(n, vt220));
  }
}

// Bytes that a UTF-8 sequence beginning with this byte has; 0 when it begins none.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A character typed on a UTF-8 terminal becomes its code page 437 byte; one that
// the PC character set does not have, or a broken sequence, is dropped.
DecodeResult DecodeUtf8(const std::string& input, bool final, std::size_t& used,
                        std::vector<std::uint8_t>& out) {
  const auto lead = static_cast<unsigned char>(input[0]);
  const std::size_t length = Utf8Length(lead);
  used = 1;
  if (length == 0) return DecodeResult::Done;
  auto c = static_cast<char32_t>(lead & (0x7F >> length));
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= input.size()) {
      if (!final) return DecodeResult::NeedMore;
      used = input.size();
      return DecodeResult::Done;
    }
    const auto next = static_cast<unsigned char>(input[i]);
    if ((next & 0xC0) != 0x80) {
      used = i;
      return DecodeResult::Done;
    }
    c = (c << 6) | static_cast<char32_t>(next & 0x3F);
  }
  used = length;
  if (std::uint8_t byte = UnicodeToCp437(c); byte != 0) out.push_back(byte);
  return DecodeResult::Done;
}

}  // namespace

std::uint8_t AltScanCode(unsigned char c) {
  static constexpr const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr std::uint8_t rowStart[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i]; ++i)
      if (rows[r][i] == c) return static_cast<std::uint8_t>(rowStart[r] + i);
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(120 + (c - '1'));
  switch (c) {
    case '0':
      return 129;
    case '-':
      return 130;
    case '=':
      return 131;
    case '[':
      return 26;
    case ']':
      return 27;
    case ';':
      return 39;
    case '\'':
      return 40;
    case '`':
      return 41;
    case '\\':
      return 43;
    case ',':
      return 51;
    case '.':
      return 52;
    case '/':
      return 53;
    case 8:
    case 127:
      return 14;  // Alt-Backspace
    case 13:
    case 10:
      return 28;  // Alt-Enter
    case 9:
      return 165;  // Alt-Tab
    default:
      return 0;
  }
}

void BuildKeyDecoder(KeyDecoder& decoder, const std::string& terminalType) {
  decoder.Sequences.clear();
  if (terminalType.empty()) {
    if (cur_term != nullptr) ReadTerminfo(decoder);
    return;
  }
  // A terminfo entry of its own, so that the one in use (if any) stays as it is.
  TERMINAL* previous = cur_term;
  int error = 0;
  if (setupterm(terminalType.c_str(), STDERR_FILENO, &error) == OK) {
    ReadTerminfo(decoder);
    TERMINAL* mine = set_curterm(previous);
    if (mine != previous) del_curterm(mine);
  } else {
    set_curterm(previous);
  }
}

DecodeResult DecodeKey(const KeyDecoder& decoder, const std::string& input, bool final,
                       std::size_t& used, std::vector<std::uint8_t>& out, bool& breakSeen) {
  used = 0;
  if (input.empty()) return DecodeResult::Empty;
  auto b = static_cast<unsigned char>(input[0]);
  if (decoder.Utf8 && b >= 0x80) return DecodeUtf8(input, final, used, out);
  used = 1;
  switch (b) {
    case 27:
      return DecodeEscape(decoder, input, final, used, out);
    case 3:
      breakSeen = true;
      return DecodeResult::Done;
    case 8:
    case 127:
      out.push_back(8);
      return DecodeResult::Done;
    case 10:
    case 13:
      out.push_back(13);
      return DecodeResult::Done;
    case 0:
      out.push_back(0);
      out.push_back(CtrlAtScanCode);
      return DecodeResult::Done;
    default:
      out.push_back(b);
      return DecodeResult::Done;
  }
}

}  // namespace platform
