// Hands a stored message to the project's FidoNet check (ftn_check.py beside
// this file), which runs Debian's crashmail on it as a tosser, and expects it
// to be accepted as described.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace testing_support {

struct FtnExpectation {
  std::string from;
  std::string to;
  std::string subject;
  std::string orig;
  std::string dest;
  std::string attr;
};

inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct FtnCheckRun {
  int exit_code = -1;  // 0 accepted, 1 refused, 2 no crashmail
  std::string output;
};

// Runs the check on a message file with these expectations.
inline FtnCheckRun RunFtnCheck(const std::string& msg_file, const FtnExpectation& expect) {
  const std::string tool = (SourceDir() / "tests" / "support" / "ftn_check.py").string();
  const std::string command = "timeout 120 python3 " + ShellQuote(tool) + " " + ShellQuote(msg_file) +
                              " --from " + ShellQuote(expect.from) + " --to " + ShellQuote(expect.to) +
                              " --subject " + ShellQuote(expect.subject) + " --orig " + ShellQuote(expect.orig) +
                              " --dest " + ShellQuote(expect.dest) + " --attr " + ShellQuote(expect.attr) + " 2>&1";
  FtnCheckRun run;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), got);
    int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  }
  return run;
}

inline void ExpectTosserAccepts(const std::string& msg_file, const FtnExpectation& expect) {
  ASSERT_TRUE(std::filesystem::exists(SourceDir() / "tests" / "support" / "ftn_check.py"));
  const FtnCheckRun run = RunFtnCheck(msg_file, expect);
  ASSERT_NE(run.exit_code, 2) << "crashmail is not installed; install the Debian package crashmail\n" << run.output;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("ftn_check: OK"), std::string::npos) << run.output;
}

}  // namespace testing_support
