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

inline void ExpectTosserAccepts(const std::string& msg_file, const FtnExpectation& expect) {
  const std::string tool = (SourceDir() / "tests" / "support" / "ftn_check.py").string();
  ASSERT_TRUE(std::filesystem::exists(tool)) << "the FidoNet checker is missing: " << tool;
  const std::string command = "timeout 120 python3 " + ShellQuote(tool) + " " + ShellQuote(msg_file) +
                              " --from " + ShellQuote(expect.from) + " --to " + ShellQuote(expect.to) +
                              " --subject " + ShellQuote(expect.subject) + " --orig " + ShellQuote(expect.orig) +
                              " --dest " + ShellQuote(expect.dest) + " --attr " + ShellQuote(expect.attr) + " 2>&1";
  std::string output;
  int exit_code = -1;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), got);
    int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status)) exit_code = WEXITSTATUS(status);
  }
  ASSERT_NE(exit_code, 2) << "crashmail is not installed; install the Debian package crashmail\n" << output;
  EXPECT_EQ(exit_code, 0) << output;
  EXPECT_NE(output.find("ftn_check: OK"), std::string::npos) << output;
}

}  // namespace testing_support
