// The DOS file services on a POSIX file system.
//
// Paths: "\" and "/" both separate components; "X:" at the start names a
// drive, mapped to a host directory (DosSetDriveRoots; default "/"). A path
// starting with a separator starts at the root of the current drive.
// Every component is resolved case-insensitively against what is on disk;
// creating a file whose name differs only in case from an existing one uses
// the existing one.
//
// Every operation that can fail returns a DOS error code (platform/dos/dos_error.h,
// 0 = success): 2 file not found, 3 path not found, 4 too many open files, 5
// access denied, 6 bad handle, 100 read past end of file, 101 disk write error
// (full disk), 103 file not open, 150 disk write-protected (read-only file
// system), 162 hardware failure (any other I/O error). IoCheck turns a code
// into a run-time error at the caller's place.
//
// Only regular files are opened as files: a FIFO, a device or a directory
// gives 5 at once, as an unreadable file does (the open never waits).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_error.h"

bool IsPathSeparator(char c);

// The host directory each drive letter stands for, A to Z; empty: "/".
using DosDriveRoots = std::array<std::string, 26>;
// The drives as the DOS_DRIVE_A .. DOS_DRIVE_Z variables map them, for a
// program to read once at start-up.
DosDriveRoots DosDriveRootsFromEnvironment();
// The drives the paths map through; nullopt: every drive is "/".
void DosSetDriveRoots(std::optional<DosDriveRoots> roots);
const std::optional<DosDriveRoots>& DosChosenDriveRoots();

// The host path a DOS path stands for: drive mapped, separators turned into
// "/", each existing component spelled as on disk (a missing last component
// is kept as given). Never fails; a path that cannot exist stays as given.
std::string DosToHostPath(std::string_view dos_path);

// DosToHostPath made absolute from the current directory, for naming a
// directory to the sysop ("" stands for the current directory).
std::string DosToAbsoluteHostPath(std::string_view dos_path);

// Whether a directory is there for the program, without changing anything:
// 0 when it exists and can be entered and read; 3 when it, or a directory on
// the way, is missing or is not a directory; 5 when it cannot be entered or
// read. "" is the current directory.
int DosDirectoryUsable(std::string_view dos_path);
// Whether the program may create files in a usable directory, from its
// permissions alone (nothing is created): 0, 5 when it may not, 150 on a
// file system mounted read-only.
int DosDirectoryWritable(std::string_view dos_path);

// The next number of a sequence that writers on several lines share, kept
// as eight hexadecimal digits in a file (made, for the owner and the group
// only, when missing): with the file locked, the next number is the larger
// of the stored one + 1 and `floor`, and it is stored. Returns 0 with `next`
// set, or the DOS error code. A file that holds no number counts as 0.
int DosNextSequenceNumber(std::string_view dos_path, std::uint32_t floor, std::uint32_t& next);

// The DOS error code for a failed system call's errno.
int DosErrorFromErrno(int error_number);

// Ends the program with run-time error `code` unless it is 0.
void IoCheck(int code, std::source_location where = std::source_location::current());

// Current drive letter ('C' unless changed) and directory.
char DosCurrentDrive();
// The current directory as a host path, without a trailing separator unless
// it is the root. Empty when it cannot be read (the directory was removed).
std::string DosGetCurrentDir();
// Changes directory ("" does nothing; "X:" alone only changes the drive).
[[nodiscard]] int DosChangeDir(std::string_view dos_path);
// Goes back to a directory DosGetCurrentDir reported (a host path, whatever
// the drive mapping), and to the drive that was current then.
[[nodiscard]] int DosRestoreDir(char drive, const std::string& host_dir);

// Names (as on disk, without directory) of the entries matching a pattern
// such as "C:\NETMAIL\*.MSG" or "dorinfo1.def"; "*" and "?" as on DOS,
// case-insensitive, directories and hidden files included, "." and ".."
// left out, in sorted order. A missing directory gives an empty list.
enum class DosSearch { kAnyEntry, kFilesOnly };
std::vector<std::string> DosFindFiles(std::string_view dos_pattern, DosSearch search = DosSearch::kAnyEntry);

// Renames a file; fails with 5 when the new name exists in any case (it never
// replaces; a change of case of the same name is allowed), with 2 when the
// old one is missing, 3 when a directory is missing, 17 across file systems.
[[nodiscard]] int DosRename(std::string_view old_path, std::string_view new_path);
[[nodiscard]] int DosErase(std::string_view dos_path);

// Who may read a file the program creates, before the umask narrows it:
// everybody (0666), or the owner and the group only (0660), for files that
// hold a caller's data.
enum class DosCreateMode { kShared, kPrivate };

// A DOS file handle: move-only, closed on destruction.
class DosFile {
 public:
  // All deny-none (42h family). kAppend writes always go to the end of the
  // file, so several programs appending at once never overwrite each other.
  enum class Mode { kRead, kWrite, kReadWrite, kAppend };

  DosFile() = default;
  ~DosFile();
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  [[nodiscard]] int Open(std::string_view dos_path, Mode mode);  // existing file only
  [[nodiscard]] int Create(std::string_view dos_path);           // create or truncate, read/write
  // Fails with 80 when it exists (any case). kAppend: every write goes to
  // the end, whatever others append meanwhile; otherwise read/write.
  [[nodiscard]] int CreateNew(std::string_view dos_path, Mode mode = Mode::kReadWrite,
                DosCreateMode create = DosCreateMode::kShared);
  [[nodiscard]] int Read(void* buffer, std::size_t count, std::size_t& got);
  [[nodiscard]] int Write(const void* buffer, std::size_t count);  // a short write is 101
  [[nodiscard]] int Seek(std::int64_t offset);
  [[nodiscard]] int SeekEnd();
  [[nodiscard]] int Truncate();  // cuts the file at the current position
  [[nodiscard]] int Close();     // closing a handle that is not open does nothing
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A file of fixed-size records (Pascal "file of T").
class RecordFile {
 public:
  explicit RecordFile(std::size_t record_size) : record_size_(record_size) {}
  [[nodiscard]] int Reset(std::string_view dos_path);    // open existing, read/write deny-none
  [[nodiscard]] int Rewrite(std::string_view dos_path);  // create or replace
  [[nodiscard]] int ReadRecord(std::uint8_t* record);    // 100 when a whole record is not there
  [[nodiscard]] int WriteRecord(const std::uint8_t* record);
  [[nodiscard]] int Seek(std::int64_t record_number);
  [[nodiscard]] int Close();

 private:
  std::size_t record_size_;
  DosFile file_;
};

// A text file: read line by line (CR LF, or a lone LF, ends a line; a CR
// before the LF is not part of the line, a lone CR stays in the line; a
// Ctrl-Z byte ends the file), written with CR LF through a buffer that goes
// out at Flush and Close (and on destruction, which cannot report errors).
// Reading a file open for writing gives 104, writing one open for reading 105.
class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(TextFile&&) noexcept = default;
  TextFile& operator=(TextFile&&) noexcept = default;
  [[nodiscard]] int Reset(std::string_view dos_path);    // open for reading
  [[nodiscard]] int Rewrite(std::string_view dos_path);  // create or replace, for writing
  [[nodiscard]] int Append(std::string_view dos_path);   // open existing for writing at its end
  // Creates for appending; 80 when it exists.
  [[nodiscard]] int CreateNew(std::string_view dos_path, DosCreateMode create = DosCreateMode::kShared);
  bool Eof();                              // true at the end or at a Ctrl-Z
  // Reads the next line; a line longer than max_length keeps its first
  // max_length characters and the rest of it is skipped (kWholeLine: none).
  static constexpr std::size_t kWholeLine = static_cast<std::size_t>(-1);
  // A text is read this many bytes at a time: a screen of a megabyte in a
  // handful of reads.
  static constexpr std::size_t kReadSize = 64 * 1024;
  [[nodiscard]] int ReadLine(std::string& line, std::size_t max_length = 255);
  [[nodiscard]] int Write(std::string_view text);
  [[nodiscard]] int WriteLine(std::string_view text);  // text, then CR LF
  [[nodiscard]] int Flush();
  [[nodiscard]] int Close();

 private:
  int Fill();
  // A handle still open given up, and nothing of it kept.
  void Restart();
  void Forget();
  DosFile file_;
  std::vector<char> buffer_;  // lines written, waiting
  std::unique_ptr<char[]> read_;  // kReadSize bytes, made at the first read (not cleared)
  std::size_t read_size_ = 0;   // bytes read into read_
  std::size_t position_ = 0;    // next byte to read in read_
  bool writing_ = false;
  bool at_ctrl_z_ = false;  // a Ctrl-Z was reached: nothing more to read
};

// A file that appears whole or not at all. It is written without a name in
// its directory (O_TMPFILE), or where the file system cannot do that under
// a temporary name "<tag>NNNN.TMP" that nobody reading the directory takes
// for a form or a message, and gets its final name only once it is complete
// and flushed to disk. Dropped without a name (Discard, destruction, any
// failure), it leaves nothing behind.
class DosNewFile {
 public:
  // A writer holds its file locked from the create to the naming.
  // Steps of the writing, for tests that stop the program at one of them.
  enum class Step { kCreated, kWrote, kFlushed, kNamed };
  using StepHook = void (*)(std::string_view tag, Step step);
  static void SetStepHook(StepHook hook);
  // False: always a temporary name, as on a file system without O_TMPFILE.
  static void AllowUnnamed(bool allowed);

  DosNewFile() = default;
  ~DosNewFile();
  DosNewFile(DosNewFile&& other) noexcept;
  DosNewFile& operator=(DosNewFile&& other) noexcept;
  DosNewFile(const DosNewFile&) = delete;
  DosNewFile& operator=(const DosNewFile&) = delete;

  // `tag` (four letters) names the steps and the temporary name.
  [[nodiscard]] int Create(std::string_view dos_directory, std::string_view tag, DosCreateMode create);
  [[nodiscard]] int Write(const void* buffer, std::size_t count);  // a short write is 101
  // Gives the file its name without ever replacing: 80 when the name exists
  // in any case (the file stays, ready for another name).
  [[nodiscard]] int Link(std::string_view dos_path);
  // Gives the file its name, replacing a file of that name in one step.
  [[nodiscard]] int Replace(std::string_view dos_path);
  void Discard();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  [[nodiscard]] int Flush();
  int NameTemporary();
  void Reached(Step step) const;

  int fd_ = -1;
  std::string host_dir_;
  std::string temp_path_;  // the temporary name; empty while unnamed
  std::string tag_;
  bool flushed_ = false;
};

// Removes the temporary files "<tag>NNNN.TMP" (any case) that writers cut
// off before the naming (a kill, a power cut) left in a directory: those no
// writer holds and none touched in the last kStaleTemporaryAge_s seconds.
// The number removed.
constexpr long kStaleTemporaryAge_s = 2;
int DosRemoveStaleTemporaries(std::string_view dos_directory, std::string_view tag);
