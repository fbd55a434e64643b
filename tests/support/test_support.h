// Small helpers shared by the tests: scratch directories, whole-file reads
// and writes, and scoped changes of the environment and current directory.
#pragma once

#include <sys/types.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/version.h"

namespace testing_support {

// The release the programs report and write, from the build's version.
inline const std::string kRelease{kVornRelease};

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // The directory as a text ending in "/".
  std::string dir() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

std::string ReadFileBytes(const std::filesystem::path& path);
// The lines, each followed by `eol`: a text file as a program writes it.
std::string Join(const std::vector<std::string>& lines, const std::string& eol);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// Sets (or, with nullopt, unsets) an environment variable for its lifetime.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Sets the caller's port as a FOSSIL value would for its lifetime (nullopt,
// an empty or an unknown value: no driver); no driver again afterwards.
class ScopedFossil {
 public:
  explicit ScopedFossil(std::optional<std::string> value);
  ~ScopedFossil();
  ScopedFossil(const ScopedFossil&) = delete;
  ScopedFossil& operator=(const ScopedFossil&) = delete;
};

// Maps one DOS drive letter to a host directory for its lifetime; the
// other drives as they were chosen, "/" when none were.
class ScopedDrive {
 public:
  ScopedDrive(char drive, std::string root);
  ~ScopedDrive();
  ScopedDrive(const ScopedDrive&) = delete;
  ScopedDrive& operator=(const ScopedDrive&) = delete;

 private:
  std::optional<std::array<std::string, 26>> old_;
};

// Changes the current directory for its lifetime.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& path);
  ~ScopedCwd();

 private:
  std::filesystem::path old_;
};

// Limits the size of the files this process writes (RLIMIT_FSIZE), with
// SIGXFSZ ignored as the door ignores it, so a write past the limit fails
// as on a full disk. Both are put back when the object goes.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(unsigned long bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  unsigned long old_soft_ = 0;
  void (*old_handler_)(int) = nullptr;
};

// A small file system of its own (tmpfs) mounted at `at` and filled to its
// last block by a file "filler"; unmounted when the object goes. Mounting
// needs root: mounted() says whether it worked.
class FullFileSystem {
 public:
  explicit FullFileSystem(const std::filesystem::path& at);
  ~FullFileSystem();
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  // Writes a file there before filling it (call before Fill).
  void Put(const std::string& name, const std::string& bytes);
  void Fill();
  // The names on it besides the filler, sorted.
  std::vector<std::string> Others() const;

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

// Sets the process's umask for its lifetime.
class ScopedUmask {
 public:
  explicit ScopedUmask(unsigned mask);
  ~ScopedUmask();

 private:
  unsigned old_ = 0;
};

// Permission bits of a file (st_mode & 0777).
unsigned FileModeBits(const std::filesystem::path& path);

// Runs a program to its end, in a directory, with extra environment
// variables ("NAME=value"; "NAME=" unsets nothing, it sets empty). Standard
// input is `input` (then end of file); standard output and error are
// collected. With `on_pty` the program runs on a pseudo-terminal instead
// (TERM=xterm, 80x25) and everything it writes there is collected; `input`
// is typed into it. Killed after `timeout_s`.
struct ProgramRun {
  int exit_code = -1;   // -1 when it did not exit normally
  bool timed_out = false;
  std::string output;
};
ProgramRun RunProgramIn(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                        const std::vector<std::string>& env, const std::string& input = "",
                        bool on_pty = false, int timeout_s = 60);

// In a child: runs the program argv[0] with its arguments; ends the child
// with 127 when it cannot.
[[noreturn]] void ExecProgram(const std::vector<std::string>& argv);

// A child whose standard input reads a pipe from the parent and whose
// standard output and error write one pipe to it. `in_child` runs in the
// child once the pipes are in place, and must exec or _exit. The parent
// gets the child's pid and its own two ends (which it closes); pid is -1,
// and nothing is open, when a pipe or the fork failed.
struct PipedChild {
  pid_t pid = -1;
  int to_child = -1;
  int from_child = -1;
};
PipedChild ForkOnPipes(const std::function<void()>& in_child);

// The quiet shell command that lays an example session out in `session`
// ("local" or "remote", as examples/make-session.sh takes it).
std::string MakeSessionCommand(const std::filesystem::path& session, const std::string& kind);

// Path of a built program (vorn, setvorn, mkdropfiles) in the build tree.
std::string BuiltProgram(const std::string& name);
// The source tree, for examples/ and the like.
std::filesystem::path SourceDir();

}  // namespace testing_support
