// A fixture for tests of the door runtime: a scratch directory that is both
// the current directory and the program directory, a set clock, and fresh
// session and program-end state.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/process/clock.h"
#include "platform/process/program_end.h"
#include "platform/console/screen.h"
#include "runtime/start_up.h"
#include "runtime/supervise.h"
#include "support/test_support.h"

class DoorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramEnd();
    ResetCallerInfo();
    ResetSupervision();
    ScreenReset();
    SetClock(&clock_);
    cwd_ = std::make_unique<testing_support::ScopedCwd>(dir_.path());
    SetProgramPath(dir_.dir() + "vorn");
    CallerInfo.ProgramDirectory = dir_.dir();
  }
  void TearDown() override {
    cwd_.reset();
    SetClock(nullptr);
    ResetProgramEnd();
  }

  // The exit status of a program body, with its end-of-program procedures run.
  int Run(const std::function<void()>& body) { return RunProgram(body); }

  testing_support::TempDir dir_;
  ManualClock clock_{DosDateTime{2026, 12, 20, 14, 30, 15, 42}};
  std::unique_ptr<testing_support::ScopedCwd> cwd_;
};
