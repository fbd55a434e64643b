// --help and --version of the built programs: the text on standard output,
// exit 0, and nothing written anywhere, without waiting for anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

using testing_support::BuiltProgram;
using testing_support::RunProgramIn;
using testing_support::TempDir;

TEST(InfoOptions, AnswerAndTouchNoFile) {
  struct Row {
    const char* program;
    std::vector<std::string> args;
    std::string output_starts;
  };
  const Row rows[] = {
      {"vorn", {"--help"}, "Usage: vorn [/N<node>] [/debug]\n"},
      {"vorn", {"--version"}, "vorn " + testing_support::kRelease + "\n"},
      {"vorn", {"/N3", "--version"}, "vorn " + testing_support::kRelease + "\n"},
      {"setvorn", {"--help"}, "Usage: setvorn\n"},
      {"setvorn", {"--version"}, "setvorn " + testing_support::kRelease + "\n"},
  };
  for (const Row& row : rows) {
    TempDir program_dir, cwd, door_dir;
    const auto program = program_dir.path() / row.program;
    std::filesystem::copy_file(BuiltProgram(row.program), program);
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    // Headless, with no drop files: without the option the door would wait
    // and end with 4, setvorn with 2.
    auto run = RunProgramIn(cwd.path(), argv, {"LOCAL_CONSOLE=none", "FOSSIL=", "VORN_DIR=" + door_dir.str()}, "",
                            false, 10);
    SCOPED_TRACE(std::string(row.program) + " " + row.args.back());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output.rfind(row.output_starts, 0), 0u) << run.output;
    EXPECT_TRUE(std::filesystem::is_empty(cwd.path()));
    EXPECT_TRUE(std::filesystem::is_empty(door_dir.path()));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program_dir.path()), {}), 1);
  }
}

}  // namespace
