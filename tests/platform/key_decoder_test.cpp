// Terminal bytes to KeyCodes, under the terminal types tov meets: the sequences
// of each terminfo entry, the xterm forms with modifiers that tmux and terminal
// emulators send whatever TERM says, Alt letters, and the normalised keys.
#include "platform/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Decoded {
  std::vector<int> Keys;  // KeyCodes: 1-255 a character, 255 + scan code an extended key
  bool Break = false;
};

// The key stream as ReadKeyCode turns it into KeyCodes (0 then s is 255 + s).
std::vector<int> KeyCodes(const std::vector<std::uint8_t>& stream) {
  std::vector<int> keys;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    if (stream[i] == 0 && i + 1 < stream.size())
      keys.push_back(255 + stream[++i]);
    else
      keys.push_back(stream[i]);
  }
  return keys;
}

// Decodes as the console does: bytes arrive in pieces of `piece` bytes (0: all at
// once), an incomplete sequence waits for more, and after the last piece the Esc
// delay runs out.
Decoded Decode(const platform::KeyDecoder& decoder, const std::string& bytes,
               std::size_t piece = 0) {
  Decoded result;
  std::vector<std::uint8_t> stream;
  std::string pending;
  auto run = [&](bool final) {
    while (!pending.empty()) {
      std::size_t used = 0;
      bool breakSeen = false;
      auto r = platform::DecodeKey(decoder, pending, final, used, stream, breakSeen);
      result.Break = result.Break || breakSeen;
      if (r == platform::DecodeResult::NeedMore) {
        EXPECT_FALSE(final) << "wants more after the Esc delay";
        return;
      }
      EXPECT_GT(used, 0u);
      pending.erase(0, used);
    }
  };
  if (piece == 0) piece = bytes.size();
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    pending += bytes.substr(at, piece);
    run(false);
  }
  run(true);
  result.Keys = KeyCodes(stream);
  return result;
}

std::string Printable(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c == 27)
      text += "ESC ";
    else if (c < 32 || c >= 127)
      text += "\\x" + std::to_string(c) + " ";
    else
      text += static_cast<char>(c);
  }
  return text;
}

struct Case {
  std::string Bytes;
  std::vector<int> Keys;
};

void ExpectCases(const platform::KeyDecoder& decoder, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.Bytes));
    EXPECT_EQ(Decode(decoder, c.Bytes).Keys, c.Keys);
    EXPECT_EQ(Decode(decoder, c.Bytes, 1).Keys, c.Keys) << "arriving byte by byte";
  }
}

constexpr int Up = 327, Down = 335, Left = 330, Right = 332, Home = 326, End = 334;
constexpr int PgUp = 328, PgDn = 336, Ins = 337, Del = 338;
constexpr int F1 = 314, F11 = 388, F12 = 389;
constexpr int ShiftF1 = 339, CtrlF1 = 349, AltF1 = 359;
constexpr int CtrlLeft = 370, CtrlRight = 371;

// What every terminal type decodes alike: tmux, screen and the emulators send
// these forms whatever TERM says.
const std::vector<Case> CommonCases = {
    {"\033[A", {Up}},
    {"\033[B", {Down}},
    {"\033[C", {Right}},
    {"\033[D", {Left}},
    {"\033OA", {Up}},
    {"\033OD", {Left}},
    {"\033[H", {Home}},
    {"\033[F", {End}},
    {"\033[1~", {Home}},
    {"\033[4~", {End}},
    {"\033[7~", {Home}},
    {"\033[8~", {End}},
    {"\033[5~", {PgUp}},
    {"\033[6~", {PgDn}},
    {"\033[2~", {Ins}},
    {"\033[3~", {Del}},
    {"\033OP", {F1}},
    {"\033[Z", {255 + 15}},
    // Modifiers: 2 Shift, 3 Alt, 5 Ctrl; the PC has no Shift-arrow of its own.
    {"\033[1;5D", {CtrlLeft}},
    {"\033[1;5C", {CtrlRight}},
    {"\033[1;2A", {Up}},
    {"\033[1;3A", {255 + 152}},
    {"\033[1;5A", {255 + 141}},
    {"\033[1;5B", {255 + 145}},
    {"\033[1;3B", {255 + 160}},
    {"\033[1;5H", {255 + 119}},
    {"\033[1;5F", {255 + 117}},
    {"\033[5;5~", {255 + 132}},
    {"\033[6;5~", {255 + 118}},
    {"\033[3;5~", {255 + 147}},
    {"\033[3;3~", {255 + 163}},
    {"\033[2;5~", {255 + 146}},
    {"\033[1;7D", {255 + 155}},
    {"\033[1;2P", {ShiftF1}},
    {"\033[1;5P", {CtrlF1}},
    {"\033[1;3P", {AltF1}},
    {"\033[19;2~", {255 + 91}},
    {"\033[E", {255 + 76}},
    {"\033[1;5E", {255 + 143}},
    // Old xterm and rxvt forms.
    {"\033O2P", {ShiftF1}},
    {"\033O1;5P", {CtrlF1}},
    {"\033O5D", {CtrlLeft}},
    {"\033Od", {CtrlLeft}},
    {"\033Oc", {CtrlRight}},
    {"\033[a", {Up}},
    {"\033[2^", {255 + 146}},
    {"\033[3$", {Del}},
    // Application keypad.
    {"\033OM", {13}},
    {"\033Op", {'0'}},
    {"\033Ok", {'+'}},
    // Alt letters and digits: Esc and the key, as the PC's scan codes.
    {"\033u", {277}},
    {"\033p", {280}},
    {"\033a", {285}},
    {"\033d", {287}},
    {"\033n", {304}},
    {"\033U", {277}},
    {"\033q", {255 + 16}},
    {"\033m", {255 + 50}},
    {"\0331", {255 + 120}},
    {"\0330", {255 + 129}},
    {"\033\x7f", {255 + 14}},
    {"\033\r", {255 + 28}},
    // Esc alone, twice, and Esc before a key with no Alt form.
    {"\033", {27}},
    {"\033\033", {27, 27}},
    {"\033\033[A", {27, Up}},
    {"\033!", {27, '!'}},
    {"\033[", {255 + 26}},
    {"\033O", {255 + 24}},
    // Normalised keys and plain characters.
    {"\x7f", {8}},
    {"\x08", {8}},
    {"\r", {13}},
    {"\n", {13}},
    {" ", {32}},
    {"?", {63}},
    {"Pp", {80, 112}},
    {"Yy", {89, 121}},
    {"\t", {9}},
    {std::string(1, '\0'), {255 + 3}},
    // Sequences that name no PC key are used up without a key.
    {"\033[200~x", {'x'}},
    {"\033[<0;10;5Mx", {'x'}},
    {"\033[Mabcx", {'x'}},
    {"\033[?1;2cx", {'x'}},
    {"\033[Ix", {'x'}},
    {"\033[1;5", {}},
    {"\033[Ax\033[B", {Up, 'x', Down}},
};

class KeysUnder : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    platform::BuildKeyDecoder(Decoder, GetParam());
    ASSERT_FALSE(Decoder.Sequences.empty()) << "terminfo has no entry for " << GetParam();
  }
  platform::KeyDecoder Decoder;
};

TEST_P(KeysUnder, TheCommonSequencesGiveThePcKeys) {
  ExpectCases(Decoder, CommonCases);
}

// F1-F10 plain and with Shift, Ctrl and Alt, in the xterm forms.
TEST_P(KeysUnder, FunctionKeysWithEveryModifier) {
  static constexpr int Tilde[] = {0, 0, 0, 0, 15, 17, 18, 19, 20, 21};
  struct Modifier {
    int Parameter, FirstScanCode;
  };
  for (Modifier m : {Modifier{1, 59}, Modifier{2, 84}, Modifier{5, 94}, Modifier{3, 104}}) {
    for (int n = 1; n <= 10; ++n) {
      // Built by appending: g++ 12 at -O3 reports a false overlap for the char
      // pointer + temporary string form.
      std::string bytes = n <= 4 && m.Parameter == 1 ? "\033O" : "\033[";
      if (n <= 4) {
        if (m.Parameter != 1) (bytes += "1;") += std::to_string(m.Parameter);
        bytes += "PQRS"[n - 1];
      } else {
        bytes += std::to_string(Tilde[n - 1]);
        if (m.Parameter != 1) (bytes += ';') += std::to_string(m.Parameter);
        bytes += '~';
      }
      SCOPED_TRACE(Printable(bytes));
      EXPECT_EQ(Decode(Decoder, bytes).Keys, std::vector<int>{255 + m.FirstScanCode + n - 1});
    }
  }
}

TEST_P(KeysUnder, CtrlCIsABreakAndNoKey) {
  Decoded d = Decode(Decoder, "a\x03z");
  EXPECT_TRUE(d.Break);
  EXPECT_EQ(d.Keys, (std::vector<int>{'a', 'z'}));
  EXPECT_FALSE(Decode(Decoder, "\033[3~").Break);
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeysUnder,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen", "linux",
                                           "xterm", "rxvt"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

platform::KeyDecoder DecoderFor(const char* type) {
  platform::KeyDecoder decoder;
  platform::BuildKeyDecoder(decoder, type);
  return decoder;
}

// Where terminal types differ, their terminfo entries decide.
TEST(KeysByTerminfo, EachTerminalsOwnSequences) {
  ExpectCases(DecoderFor("linux"),
              {{"\033[[A", {F1}},
               {"\033[[E", {F1 + 4}},
               // The Linux console's Shift-F1 and Shift-F2 are its F11 and F12.
               {"\033[23~", {ShiftF1}},
               {"\033[24~", {ShiftF1 + 1}},
               {"\033[25~", {ShiftF1 + 2}},
               {"\033[34~", {ShiftF1 + 9}}});
  ExpectCases(DecoderFor("xterm-256color"), {{"\033[23~", {F11}},
                                             {"\033[24~", {F12}},
                                             {"\033[23;2~", {255 + 135}},
                                             {"\033[24;5~", {255 + 138}},
                                             {"\033[23;3~", {255 + 139}}});
  ExpectCases(DecoderFor("screen"), {{"\033[23~", {F11}}, {"\033[1~", {Home}}, {"\033[4~", {End}}});
  ExpectCases(DecoderFor("tmux-256color"), {{"\033[23~", {F11}}, {"\033[1;2R", {ShiftF1 + 2}}});
  ExpectCases(DecoderFor("rxvt"), {{"\033[23~", {ShiftF1}}, {"\033[7~", {Home}}});
}

// Ctrl-Left and Ctrl-Right are extended capabilities, found by their names.
TEST(KeysByTerminfo, ExtendedCapabilitiesAreReadByName) {
  platform::KeyDecoder decoder = DecoderFor("xterm-256color");
  ASSERT_EQ(decoder.Sequences.count("\033[1;5D"), 1u);
  EXPECT_EQ(decoder.Sequences.at("\033[1;5D"), 115);
  EXPECT_EQ(decoder.Sequences.at("\033[1;5C"), 116);
  EXPECT_EQ(decoder.Sequences.at("\033[1;2P"), 84);
}

TEST(KeysByTerminfo, AnUnknownTypeStillKnowsTheStandardForms) {
  platform::KeyDecoder decoder = DecoderFor("tov-no-such-terminal");
  EXPECT_TRUE(decoder.Sequences.empty());
  ExpectCases(decoder, {{"\033[A", {Up}}, {"\033[1;5D", {CtrlLeft}}, {"\033OP", {F1}}});
}

// Noise that looks like the start of a long escape sequence names no key, and
// gives the same keys however the terminal's bytes are split into reads (found
// by fuzzing: split reads once let the tail of such noise through as keys).
TEST(KeysByTerminfo, AnOverlongSequenceIsNoiseHoweverTheReadsSplitIt) {
  platform::KeyDecoder decoder = DecoderFor("xterm-256color");
  const std::string csi = "\033[" + std::string(31, '<') + "A";
  const std::string ss3 = "\033O" + std::string(40, '1') + "~";
  for (const std::string& noise : {csi, ss3}) {
    SCOPED_TRACE(Printable(noise));
    std::vector<int> whole = Decode(decoder, noise + "x").Keys;
    EXPECT_EQ(whole, std::vector<int>{'x'});
    for (std::size_t piece : {1u, 2u, 7u, 33u})
      EXPECT_EQ(Decode(decoder, noise + "x", piece).Keys, whole);
  }
}

// A UTF-8 terminal's characters become code page 437 bytes; others are dropped.
TEST(KeysInUtf8, CharactersBecomeCodePage437) {
  platform::KeyDecoder decoder;
  decoder.Utf8 = true;
  ExpectCases(decoder, {{"\xc3\xa9", {130}},
                        {"\xc3\xbc", {129}},
                        {"\xc2\xa3", {156}},
                        {"\xc3\x9f", {225}},
                        {"\xc2\xa0", {255}},
                        {"a\xe2\x82\xac"
                         "b",
                         {'a', 'b'}},  // the euro sign: not in the set
                        {"\xf0\x9f\x98\x80z", {'z'}},
                        {"\xc3", {}},      // never finished
                        {"\xa9x", {'x'}},  // a stray continuation byte
                        {"\xc3x", {'x'}},
                        {"\033\xc3\xa9", {27, 130}}});
  platform::KeyDecoder raw;
  EXPECT_EQ(Decode(raw, "\xe9").Keys, std::vector<int>{0xe9}) << "other locales pass bytes on";
}

TEST(AltScanCodes, TheWholePcTable) {
  struct Row {
    const char* Keys;
    int First;
  };
  for (Row row :
       {Row{"qwertyuiop", 16}, Row{"asdfghjkl", 30}, Row{"zxcvbnm", 44}, Row{"1234567890", 120}}) {
    for (int i = 0; row.Keys[i]; ++i) {
      SCOPED_TRACE(std::string(1, row.Keys[i]));
      EXPECT_EQ(platform::AltScanCode(static_cast<unsigned char>(row.Keys[i])), row.First + i);
    }
  }
  EXPECT_EQ(platform::AltScanCode('-'), 130);
  EXPECT_EQ(platform::AltScanCode('='), 131);
  EXPECT_EQ(platform::AltScanCode('\t'), 165);
  EXPECT_EQ(platform::AltScanCode('!'), 0);
}

}  // namespace

namespace {

// The PC's number (1-12) of a function key in any shift state; 0 for other keys.
int FunctionKeyNumber(int keyCode) {
  const int scan = keyCode - 255;
  for (int first : {59, 84, 94, 104})
    if (scan >= first && scan < first + 10) return scan - first + 1;
  if (scan >= 133 && scan <= 140) return 11 + (scan - 133) % 2;
  return 0;
}

int AltFunctionKey(int n) {
  return n <= 10 ? AltF1 + n - 1 : 255 + 139 + (n - 11);
}

// Alt with a function key as urxvt and PuTTY send it: Esc, then the key.
const std::vector<Case> EscBeforeFunctionKeyCases = {
    {"\033\033OP", {AltF1}},
    {"\033\033OQ", {AltF1 + 1}},
    {"\033\033OR", {AltF1 + 2}},
    {"\033\033[11~", {AltF1}},
    {"\033\033[12~", {AltF1 + 1}},
    {"\033\033[13~", {AltF1 + 2}},
    {"\033\033[15~", {AltF1 + 4}},
    {"\033\033[21~", {AltF1 + 9}},
    {"\033\033[1;5P", {AltF1}},  // Ctrl-F1 with Esc: Alt wins, as on the PC
    {"\033\033[1;3P", {AltF1}},
    {"\033\033[19;2~", {AltF1 + 7}},
    {"\033\033[11~\033\033OR", {AltF1, AltF1 + 2}},
    {"a\033\033OPb", {'a', AltF1, 'b'}},
    // Esc before any other key is still Esc, then the key.
    {"\033\033[A", {27, Up}},
    {"\033\033[3~", {27, Del}},
    {"\033\033u", {27, 277}},
    {"\033\033", {27, 27}},
    {"\033\033\033", {27, 27, 27}},
    {"\033\033\033OP", {27, AltF1}},
    {"\033\033[200~x", {27, 'x'}},
    {"\033\033[", {27, 255 + 26}},
};

class EscBeforeFunctionKeysUnder : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { platform::BuildKeyDecoder(Decoder, GetParam()); }
  platform::KeyDecoder Decoder;
};

TEST_P(EscBeforeFunctionKeysUnder, TheStandardFormsGiveTheAltKey) {
  ExpectCases(Decoder, EscBeforeFunctionKeyCases);
}

// Every function key the terminal's own entry names, with Esc before it.
TEST_P(EscBeforeFunctionKeysUnder, EveryFunctionKeyOfTheTerminfoEntryGivesItsAltForm) {
  int seen = 0;
  for (const auto& [sequence, code] : Decoder.Sequences) {
    const int n = FunctionKeyNumber(255 + code);
    if (n == 0) continue;
    ++seen;
    ExpectCases(Decoder,
                {{"\033" + sequence, {AltFunctionKey(n)}},
                 {"\033" + sequence + "\033" + sequence, {AltFunctionKey(n), AltFunctionKey(n)}}});
  }
  if (std::string(GetParam()) != "tov-no-such-terminal") {
    EXPECT_GE(seen, 10) << "terminfo names too few function keys for " << GetParam();
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, EscBeforeFunctionKeysUnder,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen", "linux",
                                           "xterm", "rxvt", "rxvt-unicode", "tov-no-such-terminal"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// The Linux console's F1-F5 are its own (Esc [ [ A to E).
TEST(EscBeforeFunctionKeys, TheLinuxConsolesOwnFunctionKeys) {
  ExpectCases(DecoderFor("linux"), {{"\033\033[[A", {AltF1}},
                                    {"\033\033[[C", {AltF1 + 2}},
                                    {"\033\033[[E", {AltF1 + 4}},
                                    {"\033\033[23~", {AltF1}}});  // its Shift-F1
}

}  // namespace
