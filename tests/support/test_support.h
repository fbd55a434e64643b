// Small helpers shared by the tests: scratch directories, whole-file reads
// and writes, and scoped changes of the environment and current directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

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

// Changes the current directory for its lifetime.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& path);
  ~ScopedCwd();

 private:
  std::filesystem::path old_;
};

// Path of a built program (vorn, setvorn, mkdropfiles) in the build tree.
std::string BuiltProgram(const std::string& name);
// The source tree, for examples/ and the like.
std::filesystem::path SourceDir();

}  // namespace testing_support
