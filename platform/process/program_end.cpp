#include "platform/process/program_end.h"

#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

namespace {

std::vector<std::function<void()>> exit_procs;
int exit_code = 0;
std::optional<ErrorAddress> error_address;

std::uint16_t HashFileName(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : path) {
    hash ^= c;
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

void Record(const ProgramEnd& end) {
  exit_code = static_cast<std::int16_t>(end.exit_code);
  error_address = end.error_address;
}

}  // namespace

void Halt(int code) { throw ProgramEnd{code, std::nullopt}; }

void RunError(int number, std::source_location where) {
  throw ProgramEnd{number, ErrorAddressAt(where)};
}

ErrorAddress ErrorAddressAt(std::source_location where) {
  return {HashFileName(where.file_name()), static_cast<std::uint16_t>(where.line())};
}

void AddExitProc(std::function<void()> procedure) { exit_procs.push_back(std::move(procedure)); }

int ExitCode() { return exit_code; }
std::optional<ErrorAddress> ErrorAddr() { return error_address; }
void ClearErrorAddr() { error_address.reset(); }

int RunProgram(const std::function<void()>& body) {
  exit_code = 0;
  error_address.reset();
  try {
    body();
  } catch (const ProgramEnd& end) {
    Record(end);
  } catch (const std::bad_alloc&) {
    Record(ProgramEnd{203, ErrorAddress{}});  // heap overflow
  }
  while (!exit_procs.empty()) {
    auto procedure = std::move(exit_procs.back());
    exit_procs.pop_back();
    try {
      procedure();
    } catch (const ProgramEnd& end) {
      Record(end);
    } catch (const std::bad_alloc&) {
      Record(ProgramEnd{203, ErrorAddress{}});
    }
  }
  if (error_address) {
    std::fprintf(stderr, "Runtime error %d at %04X:%04X.\n", exit_code, error_address->segment,
                 error_address->offset);
  }
  return exit_code & 0xFF;
}

void ResetProgramEnd() {
  exit_procs.clear();
  exit_code = 0;
  error_address.reset();
}
