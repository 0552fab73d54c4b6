// Files, directories and drives. Native paths; DOS paths where the sysop's files
// hold them; names matched without regard to case when the exact name is absent.
// Failures that the program does not expect end it through RuntimeError; the Try
// forms hand them back as DOS error numbers instead, for the data core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// DOS error numbers used as exit codes.
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int InvalidDrive = 15;
constexpr int DiskReadError = 100;
constexpr int DiskWriteError = 101;
constexpr int FileNotOpen = 103;
constexpr int InvalidArgument = 106;

// The longest path the system can open; a line of TOV.CFG is kept up to one
// character beyond it, so a longer one stays too long to open instead of being
// cut into another path.
constexpr std::size_t PathMaxLength = 4096;

// Ends the program: terminal restored, one line on standard error
// "tov: run-time error N: <what> <file>: <reason>", exit code N.
[[noreturn]] void RuntimeError(int code, const std::string& what, const std::string& file,
                               const std::string& reason);

// That line, control bytes escaped, without its line end.
std::string RuntimeErrorLine(int code, const std::string& what, const std::string& file,
                             const std::string& reason);

// The text with every control byte written as an escape ("\x1b"), so that a
// name from the BBS's files cannot drive the terminal when it is shown on
// standard error. Valid UTF-8 stays as it is; other bytes above 127 are escaped.
std::string Printable(const std::string& text);

// Keeps a line for standard error, written when the program ends, however it
// ends; the same line is kept once.
void NoteAtExit(const std::string& line);
// The kept lines, each made printable and ended by a newline, and forgets them.
// The console's Exit writes them after it has restored the terminal (without a
// console, a run-time error writes them as it ends).
std::string TakeExitNotes();

// An undo step for the time a data file is being rewritten: when the program
// ends meanwhile (a run-time error, Ctrl-Break, an exception nothing caught), the
// step runs first (newest first), so that the file is put back as it was instead
// of being left half-written. Undo steps use only the Quietly operations below,
// which never end the program.
class UndoOnFailure {
 public:
  explicit UndoOnFailure(std::function<void()> undo);
  ~UndoOnFailure();
  UndoOnFailure(const UndoOnFailure&) = delete;
  UndoOnFailure& operator=(const UndoOnFailure&) = delete;
  // Runs the step at once and forgets it: for a rewrite that hands a failure
  // back as a value instead of ending the program. Only the newest step may be
  // run so; a step already run or taken by RunUndoSteps does nothing.
  void RunNow() noexcept;

 private:
  bool Pending = true;
};

// Runs and forgets every undo step, newest first. For every way the program
// ends in the middle of a rewrite: a run-time error, and Ctrl-Break.
void RunUndoSteps() noexcept;

// Ends the program with exit code 255 when Ctrl-Break (Ctrl-C, SIGINT, SIGTERM,
// SIGHUP) has been seen or the terminal has gone, looking at the terminal without
// waiting: the console backend's check (nothing without one). Read calls it
// before every block, so a long read loop can always be stopped.
void CheckBreakWhileBusy();

// Waits about the milliseconds before a file that the BBS is rewriting is read
// again, looking for Ctrl-Break every few milliseconds as a block read does.
void PauseBeforeReadingAgain(int milliseconds);
// Puts in another such pause (null keeps the one there is): the headless
// backend's, which does not wait, or a test's that plays the BBS meanwhile.
void InstallReadAgainPause(void (*pause)(int milliseconds));

// Turns a path as the sysop wrote it into a native one: backslashes become '/',
// a drive "X:" becomes the directory in TOV_DRIVE_X. An unmapped drive is left
// as it was written ("X:..."), which DriveOf then reports.
std::string NativePath(const std::string& path);

// A native directory with a '/' at its end; an empty one (the current directory)
// stays empty.
std::string WithSeparator(const std::string& path);

// The drive letter (upper case) of a path still written with one, else 0.
char DriveOf(const std::string& path);

// The name as it exists on disk: the exact name when it is there, else each
// component matched without regard to letter case; components that match
// nothing are kept as written.
std::string ResolveName(const std::string& path);

// The three modes that write never follow a symbolic link in the last
// component: a link there gives 5 (access denied) with the reason "it is a
// symbolic link" (IsSymbolicLink tells it apart), so that a link planted in the
// BBS's directories cannot point a write at another file. Reading follows links.
enum class OpenMode {
  Record,    // read and write, the file must exist (deny-none: no locking)
  ReadOnly,  // read only: text files, and the record files tov only reads
  Create,    // write, a new file: 5 when the name is taken
  Append,    // write at the end, created when missing
};

struct File {
  int Fd = -1;
  std::string Name;  // the name as given, for error lines
};

// Opens without failing: returns 0 or a DOS error number. Only regular files
// are opened: a FIFO, socket, device or directory in a data file's place gives 5
// (access denied), is never opened in a way that could wait or read forever, and
// is noted for standard error at exit. A name that is a loop of symbolic links
// is not found (2) when opened for reading: there is no file at its end.
int TryOpen(const std::string& name, OpenMode mode, File& file);

// The same, with the reason of a failure in a few words (for the run-time error
// that its caller may make of it).
int TryOpen(const std::string& name, OpenMode mode, File& file, std::string& reason);

// Opens, or ends the program with a run-time error.
File Open(const std::string& name, OpenMode mode);

// FileSize without failing: 0, or the DOS error number with its reason.
int TryFileSize(File& file, std::int64_t& size, std::string& reason);
// Moves to the byte position without failing: 0, or the DOS error number with its
// reason.
int TrySeek(File& file, std::int64_t position, std::string& reason);

// Size in bytes.
std::int64_t FileSize(File& file);

// Reads up to size bytes; fewer only at the end of the file. Checks for
// Ctrl-Break first (CheckBreakWhileBusy).
std::size_t Read(File& file, void* buffer, std::size_t size);

// Read and ReadExact without failing: 0, or the DOS error number with its reason
// (100 with "the file ends too early" for a short ReadExact). Ctrl-Break is
// still checked first.
int TryRead(File& file, void* buffer, std::size_t size, std::size_t& done, std::string& reason);
int TryReadExact(File& file, void* buffer, std::size_t size, std::string& reason);

// Whether the open file now ends before `size`, the size it had when its reader
// sized it: a read that came short of that size then met a file cut under it
// (the BBS rewriting it in place), not a failing disk. False when it cannot be
// looked at.
bool EndsBefore(File& file, std::int64_t size) noexcept;

// Reads exactly size bytes; a short read is a run-time error (100).
void ReadExact(File& file, void* buffer, std::size_t size);

// Writes all bytes; anything less is a run-time error (101).
void Write(File& file, const void* buffer, std::size_t size);

// Write without failing: 0, or the DOS error number with its reason (101 with
// "nothing was written" for a write the system took none of).
int TryWrite(File& file, const void* buffer, std::size_t size, std::string& reason);
// Cuts the file at the current position without failing: 0, or the DOS error
// number with its reason.
int TryTruncateHere(File& file, std::string& reason);

// Writes all bytes at the position without moving the file position, in as few
// system calls as the system takes them: 0, or the DOS error number with its reason.
int TryWriteAt(File& file, std::int64_t position, const void* buffer, std::size_t size,
               std::string& reason);

// Puts what was written to the disk itself before it returns: 0, or the DOS error
// number with its reason.
int TrySync(File& file, std::string& reason);

// Closes without failing: 0, or the DOS error number with its reason.
int TryClose(File& file, std::string& reason);

// Closes; a failure is a run-time error.
void Close(File& file);

// Closes without reporting anything (after a failed check).
void CloseQuietly(File& file) noexcept;

// For undo steps: write at a position / cut the file to a size / rename / delete,
// reporting only whether it worked.
bool WriteAtQuietly(File& file, std::int64_t position, const void* buffer,
                    std::size_t size) noexcept;
bool TruncateQuietly(File& file, std::int64_t size) noexcept;
bool RenameQuietly(const std::string& from, const std::string& to) noexcept;
bool DeleteQuietly(const std::string& name) noexcept;
// For undo steps: reads up to size bytes at a position without moving the file
// position, fewer only at the end of the file, reporting a failure as -1.
std::int64_t ReadAtQuietly(File& file, std::int64_t position, void* buffer,
                           std::size_t size) noexcept;
// Reads at a position (as ReadAtQuietly) and cuts the file to the size, without
// failing: 0, or the DOS error number with its reason.
int TryReadAt(File& file, std::int64_t position, void* buffer, std::size_t size, std::size_t& done,
              std::string& reason);
int TryTruncateAt(File& file, std::int64_t size, std::string& reason);
// Takes an advisory write lock on the whole file and anything appended to it,
// held until the file is closed. Programs that take no locks are not stopped by
// it. False only when another program holds a lock on the file for longer than
// half a second; where the file system keeps no locks, true without one.
bool LockWholeFile(File& file) noexcept;
// Renames without ever replacing an existing file; a failure is a run-time error.
void RenameNoReplace(const std::string& from, const std::string& to);

// Deletes a file; a failure is a run-time error.
void DeleteFile(const std::string& name);

// RenameNoReplace and DeleteFile without failing: 0, or the DOS error number with
// its reason (5 for a rename onto a name that is taken).
int TryRenameNoReplace(const std::string& from, const std::string& to, std::string& reason);
int TryDeleteFile(const std::string& name, std::string& reason);

// Renames a file over the one of the target name, in one step: the target is
// never missing, it names the old file or the new one. For a file written anew
// beside the one it replaces, never for DOS's rename (RenameNoReplace). 0, or
// the DOS error number with its reason.
int TryRenameReplacing(const std::string& from, const std::string& to, std::string& reason);

// Waits a moment (2 ms), long enough for a program that opened a file just
// before a rename to have written what it opened it for.
void PauseForWriters() noexcept;

// Whether the name (matched as files are opened) is a symbolic link itself.
bool IsSymbolicLink(const std::string& name) noexcept;

// Whether this process may add, rename and remove names in the directory: its
// permissions and a read-only file system are looked at, nothing is changed.
// Lets a rewrite tell the sysop it cannot be done before it starts.
bool DirectoryWritable(const std::string& directory) noexcept;

// Gives the target file the permission bits of the source and, where this user
// may, its owner and group, so that a file written anew keeps the access it had:
// 0, or the DOS error number with the step that failed
// ("looking at" the source, "setting the permissions of" the target), the name of
// that file and the reason.
int TryCopyAccess(File& source, File& target, std::string& operation, std::string& file,
                  std::string& reason);

// Makes an exception that nothing caught end the program like a run-time error:
// the undo steps run, the terminal is restored, one line on standard error, exit
// code 203 when memory ran out, else 201.
void EndEscapedExceptionsAsRuntimeErrors();

// Tries to make the directory current and back again, as DirExists needs it:
// 0, 3 path not found, 15 drive not valid, or another DOS error number. When
// the current directory cannot be opened to come back to (started from a
// directory the user may not read), the directory is checked without changing
// to it. Either way the current directory stays as it was.
int TryDirectory(const std::string& path);

// Looks for an executable regular file by name (any case), first in the current
// directory, then in each directory of PATH. Empty when there is none.
std::string FindProgram(const std::string& name);

// The text of the environment variable, empty when unset.
std::string Environment(const char* name);

// Whether the file could be deleted as DOS would delete it: 0, AccessDenied (5)
// when the file or its directory may not be written (a read-only file, like
// DOS's read-only attribute; a read-only directory or file system), or another
// DOS error number (2 when the file is not there).
int CheckDelete(const std::string& name);

}  // namespace platform
