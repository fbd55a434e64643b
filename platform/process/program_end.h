// The DOS program-end mechanism on this host: Halt from anywhere, run-time
// errors with a number and an error address, and end-of-program procedures
// that run in reverse order of registration.
//
// Halt and RunError throw; only RunProgram (and the exit-procedure runner
// inside it) catch. A Halt or run-time error inside an end-of-program
// procedure sets the exit code (and error address) and the chain goes on
// with the next procedure.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>

struct ErrorAddress {
  std::uint16_t segment = 0;  // stands for the source file of the failure
  std::uint16_t offset = 0;   // the source line
  bool operator==(const ErrorAddress&) const = default;
};

// Thrown by Halt and RunError; caught by RunProgram only.
struct ProgramEnd {
  int exit_code = 0;
  std::optional<ErrorAddress> error_address;
};

[[noreturn]] void Halt(int exit_code);
[[noreturn]] void RunError(int number, std::source_location where = std::source_location::current());

// The address that stands for a place in the program: a fixed number for the
// source file (its base name hashed to 16 bits) and the line.
ErrorAddress ErrorAddressAt(std::source_location where);

// Registers an end-of-program procedure; the last registered runs first.
void AddExitProc(std::function<void()> procedure);

// What the end-of-program procedures see while they run.
int ExitCode();  // signed 16-bit, as the BBS will be handed it (low 8 bits)
std::optional<ErrorAddress> ErrorAddr();
void ClearErrorAddr();

// Runs the program body, then the end-of-program procedures. Returns the
// process exit status (the low 8 bits of the exit code). When an error
// address is still set at the very end, reports "Runtime error N at
// SSSS:OOOO." on standard error, as the DOS run-time would.
int RunProgram(const std::function<void()>& body);

// Forgets registered procedures and state; for tests that run a program
// body more than once in one process.
void ResetProgramEnd();
