/*
 * Probes the log by opening it, asks whether a delete is allowed, and only then deletes; each step
 * can end the chain with its own outcome.
 */
#include "bbs/error_log_delete.hpp"

#include "platform/files.hpp"

namespace bbs {
namespace {

// The file is there to be deleted (it may be there but unreadable; the delete
// decides).
bool StillThere(const std::string& name) {
  platform::File file;
  int code = platform::TryOpen(name, platform::OpenMode::ReadOnly, file);
  platform::CloseQuietly(file);
  return code != platform::FileNotFound && code != platform::PathNotFound;
}

}  // namespace

ErrorLogDelete CheckErrorLogDelete(const std::string& name) {
  if (!StillThere(name)) return ErrorLogDelete::Gone;
  // Only AccessDenied stops here: any other failure code still gives Deletable and is left for the
  // delete itself to meet.
  if (platform::CheckDelete(name) == platform::AccessDenied) return ErrorLogDelete::NotWritable;
  return ErrorLogDelete::Deletable;
}

ErrorLogDeletion DeleteErrorLog(const std::string& name) {
  ErrorLogDeletion deletion;
  deletion.Outcome = CheckErrorLogDelete(name);
  if (deletion.Outcome != ErrorLogDelete::Deletable) return deletion;
  // Operation and name stay filled in after a success too; the delete's Code decides the outcome.
  deletion.Failure = {0, "deleting", name, ""};
  deletion.Failure.Code = platform::TryDeleteFile(name, deletion.Failure.Reason);
  deletion.Outcome = deletion.Failure ? ErrorLogDelete::Failed : ErrorLogDelete::Deleted;
  return deletion;
}

}  // namespace bbs
