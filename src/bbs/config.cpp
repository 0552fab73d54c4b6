/*
 * Reads a fixed-size leading block of the configuration file and picks three fields out of it by
 * offset. ReadConfigFile opens, reads and closes in that order and returns at the first failure,
 * with the step and file name recorded; the Config is then still at its defaults.
 */
#include "bbs/config.hpp"

#include <array>
#include <cstdint>

#include "bbs/state.hpp"
#include "platform/files.hpp"

namespace bbs {

BbsConfig ParseConfig(Bytes bytes) {
  BbsConfig config;
  config.SysopName = FieldString(bytes, SysopNameOffset, SysopNameWidth);
  config.BbsName = FieldString(bytes, BbsNameOffset, BbsNameWidth);
  config.NewUserLevel = FieldI16(bytes, NewUserLevelOffset);
  return config;
}

ConfigRead ReadConfigFile(const std::string& name) {
  ConfigRead read;
  FileFailure& failure = read.Failure;
  platform::File file;
  failure.Code = platform::TryOpen(name, platform::OpenMode::ReadOnly, file, failure.Reason);
  if (failure) {
    failure.Operation = "opening";
    failure.File = name;
    return read;
  }
  std::array<std::uint8_t, ConfigBytesRead> bytes{};
  failure.Code = platform::TryReadExact(file, bytes.data(), bytes.size(), failure.Reason);
  if (failure) {
    failure.Operation = "reading";
    failure.File = file.Name;
    platform::CloseQuietly(file);
    return read;
  }
  failure.Code = platform::TryClose(file, failure.Reason);
  if (failure) {
    failure.Operation = "closing";
    failure.File = file.Name;
    return read;
  }
  // Parsed only after a good close, so a filled Config comes with a Failure code of 0.
  read.Config = ParseConfig(bytes);
  return read;
}

}  // namespace bbs
