#include "bbs/config.hpp"

#include <array>
#include <cstdint>

#include "bbs/reread.hpp"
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

namespace {

// One read, without looking again.
ConfigRead ReadConfigFileOnce(const std::string& name) {
  ConfigRead read;
  FileFailure& failure = read.Failure;
  platform::File file;
  failure.Code = platform::TryOpen(name, platform::OpenMode::ReadOnly, file, failure.Reason);
  if (failure) {
    failure.Operation = "opening";
    failure.File = name;
    read.Unsettled = FileGone(failure);
    return read;
  }
  std::array<std::uint8_t, ConfigBytesRead> bytes{};
  failure.Code = platform::TryReadExact(file, bytes.data(), bytes.size(), failure.Reason);
  if (failure) {
    failure.Operation = "reading";
    failure.File = file.Name;
    // Short because the file is: a short CONFIG.BBS, or one the BBS is writing
    // again. A read that comes short of a file that is long enough is a fault.
    if (failure.Code == platform::DiskReadError && platform::EndsBefore(file, ConfigBytesRead)) {
      read.Unsettled = true;
      read.Empty = platform::EndsBefore(file, 1);
    }
    platform::CloseQuietly(file);
    return read;
  }
  failure.Code = platform::TryClose(file, failure.Reason);
  if (failure) {
    failure.Operation = "closing";
    failure.File = file.Name;
    return read;
  }
  read.Config = ParseConfig(bytes);
  return read;
}

}  // namespace

ConfigRead ReadConfigFile(const std::string& name) {
  return ReadSettled([&] { return ReadConfigFileOnce(name); });
}

}  // namespace bbs
