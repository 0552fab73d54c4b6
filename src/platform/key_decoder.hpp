// Turns the bytes a terminal sends into the PC key stream: plain characters, and
// extended keys as 0 followed by the BIOS scan code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct KeyDecoder {
  // Escape sequences of the terminal's terminfo entry -> scan code. They win over
  // the standard xterm/VT220 forms, which the decoder knows without a table.
  std::map<std::string, std::uint8_t> Sequences;
  // The terminal sends UTF-8: characters beyond ASCII become code page 437 bytes.
  bool Utf8 = false;
};

// Fills the decoder from terminfo for the terminal type (the capabilities tov
// knows) and the standard xterm sequences with modifiers. An empty type uses the
// terminfo entry already set up, if any. An unknown type leaves only the
// standard forms.
void BuildKeyDecoder(KeyDecoder& decoder, const std::string& terminalType);

enum class DecodeResult {
  Done,      // produced key-stream characters and used bytes
  NeedMore,  // the bytes so far begin a known sequence: wait a little for more
  Empty,     // no bytes
};

// Decodes from the front of input. On Done, `used` bytes were consumed and the
// characters appended to out. When the input is an incomplete sequence and
// `final` is set (the Esc delay ran out), the bytes are taken as they are: a lone
// Esc is 27, Esc + letter an Alt key, the start of a UTF-8 character is dropped. Esc
// before a function key's sequence is that key with Alt. Byte 3 is reported
// through `breakSeen`. A complete escape sequence that names no PC key is used up without output.
DecodeResult DecodeKey(const KeyDecoder& decoder, const std::string& input, bool final,
                       std::size_t& used, std::vector<std::uint8_t>& out, bool& breakSeen);

// Scan code of the Alt combination with a character ('a'..'z', '0'..'9', ...), 0 if none.
std::uint8_t AltScanCode(unsigned char c);

}  // namespace platform
