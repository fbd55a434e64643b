// How long naming a form takes when the form directory already holds COUNT
// forms of one surname: the door's naming (one read of the directory), and
// beside it, in the same run, the earlier way of one directory search per
// candidate name. Prints the CPU seconds of each.
//   form_naming DIR [COUNT]   (DIR: an empty scratch directory)
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "door/donor_form.h"
#include "door/setup_reader.h"
#include "platform/process/program_end.h"
#include "platform/dos/text_helpers.h"
#include "session/caller_info.h"

namespace {

constexpr char kSurname[] = "Jansen";
constexpr int kDefaultCount = 10000;

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The earlier naming: a directory search for each candidate until one is free.
std::string NameBySearchPerCandidate(const std::string& form_dir) {
  for (int counter = 1;; ++counter) {
    const std::string base = FormCandidateName(kSurname, counter);
    if (!FileExists(form_dir + base + ".DON")) return base;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: form_naming DIR [COUNT]\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const int count = argc > 2 ? std::atoi(argv[2]) : kDefaultCount;
  const std::string form_dir = (dir / "forms").string() + "/";
  std::filesystem::create_directories(dir / "forms");
  for (int counter = 1; counter <= count; ++counter) {
    std::ofstream(dir / "forms" / (FormCandidateName(kSurname, counter) + ".DON")) << "form\r\n";
  }

  CallerInfo.LastName = kSurname;
  CallerInfo.ProgramDirectory = dir.string() + "/";
  Setup.FormDir = form_dir;

  double start = CpuSeconds();
  const int status = RunProgram([] {
    WriteDonorForm();
    NameDonorForm();
  });
  const double one_read_s = CpuSeconds() - start;
  if (status != 0) {
    std::fprintf(stderr, "naming failed with %d\n", status);
    return 1;
  }
  const std::string named = FormBaseName.Str();
  std::filesystem::remove(dir / "forms" / (named + ".DON"));

  start = CpuSeconds();
  const std::string searched = NameBySearchPerCandidate(form_dir);
  const double per_candidate_s = CpuSeconds() - start;

  std::printf("forms of one surname: %d\n", count);
  std::printf("one read of the directory:        %.3f s CPU (named %s)\n", one_read_s, named.c_str());
  std::printf("one search per candidate (before): %.3f s CPU (found %s)\n", per_candidate_s, searched.c_str());
  return named == searched ? 0 : 1;
}
