// The key decoder on arbitrary terminal byte streams, for the terminfo entries of
// several terminals and for none. The stream is fed as a terminal would hand it
// over: all at once, in small reads, and in small reads with the Esc delay running
// out between some of them.
//
// Every call must use up at least one byte (the console loop would spin
// otherwise) and no more than it was given; NeedMore only while more may come;
// the key stream must be whole (every 0 followed by a scan code). Bytes that
// arrive in several reads without a pause must give the same keys as all at once,
// unless the stream holds an escape sequence longer than the decoder takes for a
// key: the decoder drops such noise as far as it has it, so where a read ends
// decides which of its bytes come out as keys.
//
// Input: byte 0 the terminal, byte 1 the read sizes, byte 2 where the delay runs
// out; the rest the bytes from the terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "platform/key_decoder.hpp"

// fuzz-runs: 50000

namespace {

const std::vector<platform::KeyDecoder>& Decoders() {
  static const std::vector<platform::KeyDecoder> decoders = [] {
    std::vector<platform::KeyDecoder> built;
    for (const char* type : {"xterm", "linux", "screen", "rxvt", "rxvt-unicode", "Eterm", "cons25",
                             "tov-no-such-terminal"}) {
      platform::KeyDecoder decoder;
      platform::BuildKeyDecoder(decoder, type);
      built.push_back(std::move(decoder));
    }
    return built;
  }();
  return decoders;
}

struct Decoded {
  std::vector<std::uint8_t> Keys;
  int Breaks = 0;
};

// One turn of the console loop over what is pending.
void DecodePending(const platform::KeyDecoder& decoder, std::string& pending, bool final,
                   Decoded& decoded) {
  while (!pending.empty()) {
    std::size_t used = 0;
    bool breakSeen = false;
    const std::size_t before = decoded.Keys.size();
    platform::DecodeResult result =
        platform::DecodeKey(decoder, pending, final, used, decoded.Keys, breakSeen);
    auto where = [&] { return " decoding " + fuzz::Shown(pending) + (final ? " (final)" : ""); };
    FUZZ_CHECK(result != platform::DecodeResult::Empty, "Empty for pending bytes" + where());
    if (result == platform::DecodeResult::NeedMore) {
      FUZZ_CHECK(!final, "NeedMore after the Esc delay ran out" + where());
      FUZZ_CHECK(pending[0] == 27, "NeedMore for a stream not starting with Esc" + where());
      FUZZ_CHECK(decoded.Keys.size() == before, "NeedMore with keys given" + where());
      return;
    }
    FUZZ_CHECK(used >= 1 && used <= pending.size(),
               "used " + std::to_string(used) + " of " + std::to_string(pending.size()) + where());
    FUZZ_CHECK(decoded.Keys.size() - before <= 2, "more than one key from one call" + where());
    if (breakSeen) ++decoded.Breaks;
    pending.erase(0, used);
  }
}

void CheckKeyStream(const std::vector<std::uint8_t>& keys, const std::string& stream) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != 0) continue;
    FUZZ_CHECK(i + 1 < keys.size() && keys[i + 1] != 0,
               "an extended key without its scan code from " + fuzz::Shown(stream));
    ++i;
  }
}

// Reads of 1..8 bytes; the delay runs out after read n when bit n % 8 of `pauses` is set.
Decoded Feed(const platform::KeyDecoder& decoder, const std::string& stream, std::uint8_t sizes,
             std::uint8_t pauses) {
  Decoded decoded;
  std::string pending;
  std::size_t at = 0;
  for (unsigned n = 0; at < stream.size(); ++n) {
    std::size_t size = 1 + ((sizes >> (n % 6)) & 7);
    pending += stream.substr(at, size);
    at += size;
    DecodePending(decoder, pending, false, decoded);
    if (pauses & (1u << (n % 8))) DecodePending(decoder, pending, true, decoded);
  }
  DecodePending(decoder, pending, true, decoded);
  FUZZ_CHECK(pending.empty(), "bytes left after the delay ran out");
  CheckKeyStream(decoded.Keys, stream);
  return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const platform::KeyDecoder& decoder = Decoders()[data[0] % Decoders().size()];
  // Longer streams add nothing but time: each key is decoded from the front.
  const std::string stream(reinterpret_cast<const char*>(data + 3),
                           std::min<std::size_t>(size - 3, 1024));

  Decoded whole;
  std::string pending = stream;
  DecodePending(decoder, pending, false, whole);
  DecodePending(decoder, pending, true, whole);
  FUZZ_CHECK(pending.empty(), "bytes left after the delay ran out");
  CheckKeyStream(whole.Keys, stream);

  Decoded pieces = Feed(decoder, stream, data[1], 0);
  FUZZ_CHECK(pieces.Keys == whole.Keys && pieces.Breaks == whole.Breaks,
             "reads of other sizes gave other keys for " + fuzz::Shown(stream));
  Feed(decoder, stream, data[1], data[2]);
  return 0;
}
