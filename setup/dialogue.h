// The setup program's flow: the introduction, the six questions, the
// configuration file, and the key wait with its clock saver.
#pragma once

#include <cstdint>

// Exit code when "SetVorn.CFG" could not be written.
inline constexpr int kExitSetupNotWritten = 1;
// Seconds without a key before the saver starts.
inline constexpr int kScreenSaverTimeoutS = 120;

struct WaitKeyResult {
  std::uint8_t key = 0;   // the character, or the second code of an extended key
  bool extended = false;  // a function key, cursor key and the like
};

// The whole program: ends through Halt with its exit code.
void SetupProgram();

// Shows the introduction screen (frame, banner, title, question).
void ShowIntroduction();
// The questions and the writing of the file; ends the program with
// kExitSetupNotWritten when the file could not be written.
void SetupDialogue();
// True for J or j, false for N or n; other keys beep, extended keys are ignored.
bool YesNoKey();
// Waits for one key with the saver running; the screen and cursor are as
// they were when the wait began.
WaitKeyResult WaitKey();
// One pass of the saver: counts changes of the second and, past the
// time-out, blanks a cell and moves the clock.
void ScreenSaverTick(int timeout_s);

// Seeds the saver's random positions (a fixed seed makes them repeatable).
void SeedScreenSaver(std::uint32_t seed);
