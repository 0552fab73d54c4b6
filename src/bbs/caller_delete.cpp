#include "bbs/caller_delete.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/files.hpp"

namespace bbs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A delete of a record rewrites the file from the place of that record on.
// AsLoaded is what it held there when loaded (that record, the ones after it and
// the trailing piece); AsMoved is what the moves put there (the records after it,
// each one place towards the start).
struct Delete {
  std::int64_t Start = 0;  // the place of the record deleted
  std::int64_t CutAt = 0;  // the place of the last record: the file's size after the delete
  std::size_t TailSize = 0;
  Bytes AsLoaded;
  Bytes AsMoved;
  bool Written = false;  // the moves have been (or were being) written
};

Delete PlanDelete(const LastCallers& loaded, std::size_t index) {
  Delete plan;
  const auto last = static_cast<std::int64_t>(loaded.Records.size()) - 1;
  plan.Start = (loaded.FirstRecord + static_cast<std::int64_t>(index)) * CallerRecordSize;
  plan.CutAt = (loaded.FirstRecord + last) * CallerRecordSize;
  plan.TailSize = loaded.Tail.size();
  for (std::size_t i = index; i < loaded.Records.size(); ++i) {
    const auto& raw = loaded.Records[i].Raw;
    plan.AsLoaded.insert(plan.AsLoaded.end(), raw.begin(), raw.end());
    if (i > index) plan.AsMoved.insert(plan.AsMoved.end(), raw.begin(), raw.end());
  }
  plan.AsLoaded.insert(plan.AsLoaded.end(), loaded.Tail.begin(), loaded.Tail.end());
  return plan;
}

// Whether the file holds exactly these bytes from the position to its end, or
// the failure of the read. One byte more is asked for, so the one read takes
// both the bytes and the size: a file grown or shrunk meanwhile simply does not
// match.
FileFailure EndsWith(platform::File& file, std::int64_t position, const Bytes& expected,
                     bool& same) {
  Bytes onDisk(expected.size() + 1);
  std::size_t got = 0;
  FileFailure failure{0, "reading", file.Name, ""};
  failure.Code =
      platform::TryReadAt(file, position, onDisk.data(), onDisk.size(), got, failure.Reason);
  onDisk.resize(got);
  same = !failure && onDisk == expected;
  return failure;
}

// True when the bytes of each moved place are the delete's own: the record
// loaded there, the one moved there, or a mixture that a broken-off write leaves
// (the start of the moved record, the rest of the loaded one).
bool OnlyOwnBytes(const Bytes& onDisk, const Delete& plan) {
  if (onDisk.size() != plan.AsMoved.size()) return false;
  for (std::size_t at = 0; at < onDisk.size(); at += CallerRecordSize) {
    auto place = onDisk.begin() + static_cast<long>(at);
    auto moved = plan.AsMoved.begin() + static_cast<long>(at);
    auto loaded = plan.AsLoaded.begin() + static_cast<long>(at);
    // How far the moved record was written; the rest must be the loaded one.
    auto reach = std::mismatch(place, place + CallerRecordSize, moved).first;
    if (!std::equal(reach, place + CallerRecordSize, loaded + (reach - place))) return false;
  }
  return true;
}

// Puts the loaded records back over the moved ones, but only while every moved
// place still holds the delete's own bytes and the file still reaches as far as
// it did at the look before the moves: when the BBS has written over any of them
// or cut the file shorter meanwhile, nothing is written, so old records never
// cover what the BBS wrote and a shrunk file never grows back. (What the BBS
// wrote behind the moved places, a new last record or an append, stays as it
// is.) The look and the write back are one read and one write. False only when
// the write back failed.
bool PutBackAsLoaded(platform::File& file, const Delete& plan) noexcept {
  if (!plan.Written || plan.AsMoved.empty()) return true;
  Bytes onDisk(plan.AsLoaded.size());
  std::int64_t got = platform::ReadAtQuietly(file, plan.Start, onDisk.data(), onDisk.size());
  if (got != static_cast<std::int64_t>(onDisk.size())) return true;  // shrunk or unknown
  onDisk.resize(plan.AsMoved.size());
  if (!OnlyOwnBytes(onDisk, plan)) return true;
  return platform::WriteAtQuietly(file, plan.Start, plan.AsLoaded.data(), plan.AsMoved.size());
}

// Moves the records behind the deleted one, each one place towards the start,
// in one write at the place: no other system call stands between the look that
// allowed it and the write. The failure of the write.
FileFailure MoveRecords(platform::File& file, Delete& plan) {
  FileFailure failure{0, "writing", file.Name, ""};
  if (plan.AsMoved.empty()) return failure;
  plan.Written = true;  // first: a write broken off midway is put back too
  failure.Code = platform::TryWriteAt(file, plan.Start, plan.AsMoved.data(), plan.AsMoved.size(),
                                      failure.Reason);
  return failure;
}

// Cuts the last record (and a trailing piece) off, but only when the file is
// still exactly as the moves left it: the moved records in their places, then
// the last record, the trailing piece and nothing behind them. That is taken in
// the one read right before the cut, so a write by the BBS is seen unless it
// lands between those two system calls. `cut` tells whether the file was cut;
// the failure of the read or the cut.
FileFailure CutAfterMoves(platform::File& file, const Delete& plan, bool& cut) {
  Bytes expected = plan.AsMoved;
  expected.insert(expected.end(),
                  plan.AsLoaded.end() - static_cast<long>(CallerRecordSize + plan.TailSize),
                  plan.AsLoaded.end());
  bool same = false;
  FileFailure failure = EndsWith(file, plan.Start, expected, same);
  cut = false;
  if (failure || !same) return failure;
  failure.Operation = "truncating";
  failure.Code = platform::TryTruncateAt(file, plan.CutAt, failure.Reason);
  cut = !failure;
  return failure;
}

CallerDelete Outcome(CallerDeleteOutcome outcome) {
  CallerDelete result;
  result.Outcome = outcome;
  return result;
}

CallerDelete Failed(FileFailure failure) {
  CallerDelete result;
  result.Failure = std::move(failure);
  return result;
}

CallerDelete Failed(int code, const std::string& operation, const std::string& name,
                    const std::string& reason) {
  return Failed(FileFailure{code, operation, name, reason});
}

// Closes the file after a delete or a refusal; a failed close is the outcome.
CallerDelete Closed(platform::File& file, CallerDeleteOutcome outcome) {
  std::string reason;
  if (int code = platform::TryClose(file, reason))
    return Failed(code, "closing", file.Name, reason);
  return Outcome(outcome);
}

}  // namespace

CallerDelete DeleteLoadedCaller(const std::string& name, const LastCallers& loaded,
                                std::size_t index) {
  platform::File file;
  int code = platform::TryOpen(name, platform::OpenMode::Record, file);
  if (code == platform::AccessDenied)
    return Outcome(platform::IsSymbolicLink(name) ? CallerDeleteOutcome::Link
                                                  : CallerDeleteOutcome::NotWritable);
  if (code != 0)
    return Failed(code, "opening", name,
                  code == platform::FileNotFound ? "file not found" : "cannot open");

  // In place: the BBS may hold the file open at the same time. A BBS that takes
  // record locks waits while the lock is held. Against one that takes none, a
  // read right before the moves and another right before the cut see what it
  // wrote; only a write landing between such a read and the system call after it
  // can still be overwritten or cut off.
  if (!platform::LockWholeFile(file)) return Closed(file, CallerDeleteOutcome::Locked);
  // An empty list has no record to delete: the look before the moves would read
  // before the start of the file, which the system refuses.
  if (index >= loaded.Records.size()) {
    platform::CloseQuietly(file);
    return Failed(platform::InvalidArgument, "reading", file.Name, "Invalid argument");
  }
  Delete plan = PlanDelete(loaded, index);
  bool done = false;
  {
    // Should the program end meanwhile, the moved records go back first; so they
    // do before a failing write, read or cut is handed back. Registered before
    // the look, so that nothing stands between the look and the moves.
    platform::UndoOnFailure undo([&file, &plan] { PutBackAsLoaded(file, plan); });
    // The records the delete overwrites and moves must still be those loaded,
    // and nothing may follow them.
    bool same = false;
    FileFailure failure = EndsWith(file, plan.Start, plan.AsLoaded, same);
    if (!failure && !same) return Closed(file, CallerDeleteOutcome::Changed);
    if (!failure) failure = MoveRecords(file, plan);
    if (!failure) failure = CutAfterMoves(file, plan, done);
    if (failure) {
      undo.RunNow();
      platform::CloseQuietly(file);
      return Failed(failure);
    }
    if (!done && !PutBackAsLoaded(file, plan)) {
      // Once more: the undo step, as it ran when this failure still ended the
      // program from here.
      undo.RunNow();
      platform::CloseQuietly(file);
      return Failed(platform::DiskWriteError, "writing", file.Name,
                    "the moved records could not be put back");
    }
  }
  return Closed(file, done ? CallerDeleteOutcome::Deleted : CallerDeleteOutcome::Changed);
}

}  // namespace bbs
