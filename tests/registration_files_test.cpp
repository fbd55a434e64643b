// The files of a registration arrive whole or not at all: a door killed at
// each step of writing them, a full file system, and who may read them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "door/announce.h"
#include "door/donor_form.h"
#include "door/questionnaire.h"
#include "door/trapexit.h"
#include "netmail/msg_writer.h"
#include "platform/dos/dos_files.h"
#include "runtime/start_up.h"
#include "support/registration_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Step = DosNewFile::Step;
using testing_support::ReadFileBytes;

constexpr int kAlarm_s = 20;
constexpr std::size_t kMsgHeaderSize = 190;
constexpr char kOriginLine[] = " * Origin : This is the way to do it, Tarvel Software  (2:280/1)";

// Where the door is stopped, as a kill -9 would stop it there.
const char* stop_tag = nullptr;
Step stop_step = Step::kCreated;

void StopHere(std::string_view tag, Step step) {
  if (stop_tag != nullptr && tag == stop_tag && step == stop_step) raise(SIGKILL);
}

void Register() {
  WriteDonorForm();
  NameDonorForm();
  AnnounceDonor();
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class RegistrationFiles : public RegistrationFixture {
 protected:
  void SetUp() override {
    RegistrationFixture::SetUp();
    DonorForm.Naam = "Piet Jansen";
    DonorForm.Adres = "Dorpsstraat 1";
    form_text_ = DonorFormText();
  }
  void TearDown() override {
    DosNewFile::AllowUnnamed(true);
    RegistrationFixture::TearDown();
  }

  // Runs one registration in a child process, stopped at the step when one
  // is given; the child's wait status.
  int RegisterInChild(const char* tag, Step step) {
    pid_t child = fork();
    if (child == 0) {
      alarm(kAlarm_s);
      stop_tag = tag;
      stop_step = step;
      DosNewFile::SetStepHook(StopHere);
      _exit(RunProgram(Register));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  // Every form is a whole form under a final name; every message a whole
  // message under its number. With `temporaries_allowed` (a file system
  // without unnamed files), .TMP files may stay besides.
  void ExpectOnlyWholeFiles(bool temporaries_allowed) {
    for (const std::string& name : Names(forms_)) {
      if (temporaries_allowed && EndsWith(name, ".TMP")) continue;
      EXPECT_TRUE(EndsWith(name, ".DON")) << name;
      EXPECT_EQ(ReadFileBytes(forms_ / name), form_text_) << name;
    }
    for (const std::string& name : Names(netmail_)) {
      if (temporaries_allowed && EndsWith(name, ".TMP")) continue;
      EXPECT_TRUE(EndsWith(name, ".msg")) << name;
      const std::string msg = ReadFileBytes(netmail_ / name);
      EXPECT_TRUE(EndsWith(msg, std::string(kOriginLine) + '\0')) << name;
      EXPECT_NE(msg.find(" Adres              : Dorpsstraat 1\r"), std::string::npos) << name;
    }
  }

  // Kills a registration at each step in turn, then registers again.
  void KillAtEachStep(bool unnamed);

  std::string form_text_;
};

struct StopCase {
  const char* what;
  const char* tag;
  Step step;
  std::vector<std::string> forms_left;  // what a reader finds after the kill
  std::vector<std::string> msgs_left;
};

const StopCase kStopCases[] = {
    {"before the form's data", "Tarv", Step::kCreated, {}, {}},
    {"after the form's data", "Tarv", Step::kWrote, {}, {}},
    {"before the form's naming", "Tarv", Step::kFlushed, {}, {}},
    {"after the form's naming", "Tarv", Step::kNamed, {"Jansen_1.DON"}, {}},
    {"before the netmail's data", "Mail", Step::kCreated, {"Jansen_1.DON"}, {}},
    {"during the netmail", "Mail", Step::kWrote, {"Jansen_1.DON"}, {}},
    {"before the netmail's naming", "Mail", Step::kFlushed, {"Jansen_1.DON"}, {}},
    {"after the netmail's naming", "Mail", Step::kNamed, {"Jansen_1.DON"}, {"2.msg"}},
};

void RegistrationFiles::KillAtEachStep(bool unnamed) {
  const fs::path forms = forms_;
  const fs::path netmail = netmail_;
  for (const StopCase& c : kStopCases) {
    SCOPED_TRACE(c.what);
    EmptyFormAndNetmailDirs();
    DosNewFile::AllowUnnamed(unnamed);

    const int killed = RegisterInChild(c.tag, c.step);
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << "status " << killed;
    std::vector<std::string> forms_found;
    for (const std::string& name : Names(forms)) {
      if (!EndsWith(name, ".TMP")) forms_found.push_back(name);
    }
    std::vector<std::string> msgs_found;
    for (const std::string& name : Names(netmail)) {
      if (!EndsWith(name, ".TMP")) msgs_found.push_back(name);
    }
    EXPECT_EQ(forms_found, c.forms_left);
    EXPECT_EQ(msgs_found, c.msgs_left);
    if (unnamed) {
      // Nothing at all besides: no temporary file either.
      EXPECT_EQ(Names(forms), c.forms_left);
      EXPECT_EQ(Names(netmail), c.msgs_left);
    }
    ExpectOnlyWholeFiles(!unnamed);

    // The next registration works and takes the next free names.
    const int next = RegisterInChild(nullptr, Step::kCreated);
    ASSERT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << "status " << next;
    ExpectOnlyWholeFiles(!unnamed);
    if (unnamed) {
      std::vector<std::string> forms_after = c.forms_left;
      forms_after.push_back(c.forms_left.empty() ? "Jansen_1.DON" : "Jansen_2.DON");
      EXPECT_EQ(Names(forms), forms_after);
      std::vector<std::string> msgs_after = c.msgs_left;
      msgs_after.push_back(c.msgs_left.empty() ? "2.msg" : "3.msg");
      EXPECT_EQ(Names(netmail), msgs_after);
    }
  }
}

TEST_F(RegistrationFiles, KilledAtAnyStepLeavesWholeFilesOrNothing) {
  KillAtEachStep(/*unnamed=*/true);
}

TEST_F(RegistrationFiles, KilledAtAnyStepWithoutUnnamedFilesLeavesNoPartialForm) {
  KillAtEachStep(/*unnamed=*/false);
}

// A failure while writing is a run-time error that leaves nothing behind.
TEST_F(RegistrationFiles, AFailedWriteLeavesNoFile) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "temporary name");
    DosNewFile::AllowUnnamed(unnamed);
    fs::remove_all(forms_);
    fs::create_directory(forms_);
    int status = 0;
    {
      testing_support::ScopedFileSizeLimit limit(100);  // the form is longer
      status = Run(Register);
    }
    EXPECT_EQ(status, 101);
    EXPECT_TRUE(Names(forms_).empty());
    EXPECT_TRUE(Names(netmail_).empty());
    ResetProgramEnd();
  }
}

// Forms, netmail and the debug log hold the caller's data: never readable
// by others; the error log keeps the default.
TEST_F(RegistrationFiles, CallerDataIsNotReadableByOthers) {
  struct ModeCase {
    unsigned umask;
    unsigned private_mode;
    unsigned shared_mode;
  };
  for (const ModeCase& c : {ModeCase{022, 0640, 0644}, ModeCase{077, 0600, 0600}}) {
    SCOPED_TRACE(c.umask);
    for (const fs::path& dir : {forms_, netmail_}) {
      fs::remove_all(dir);
      fs::create_directory(dir);
    }
    fs::remove(dir_.path() / "DEBUG01.KVD");
    fs::remove(dir_.path() / "ERROR01.LOG");
    testing_support::ScopedUmask umask(c.umask);
    CallerInfo.DebugEnabled = true;
    CallerInfo.NodeText = "01";
    // A run-time error first, for an error log written by the exit handler.
    ::Setup.FormDir = (dir_.path() / "nowhere").string() + "/";
    InitKVDoor();
    CallerInfo.ExitHook = Trapexit;
    EXPECT_EQ(Run(Register), 3);
    ResetProgramEnd();
    CallerInfo.ExitHook = nullptr;
    ::Setup.FormDir = forms_.string() + "/";
    ASSERT_EQ(Run(Register), 0);
    EXPECT_EQ(testing_support::FileModeBits(forms_ / "Jansen_1.DON"), c.private_mode);
    EXPECT_EQ(testing_support::FileModeBits(netmail_ / "2.msg"), c.private_mode);
    EXPECT_EQ(testing_support::FileModeBits(dir_.path() / "DEBUG01.KVD"), c.private_mode);
    EXPECT_EQ(testing_support::FileModeBits(dir_.path() / "ERROR01.LOG"), c.shared_mode);
    CallerInfo.DebugEnabled = false;
  }
}

TEST_F(RegistrationFiles, AFullFileSystemLeavesNoFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: a small tmpfs for a full file system cannot be mounted";
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "temporary name");
    DosNewFile::AllowUnnamed(unnamed);
    for (const char* which : {"forms", "netmail"}) {
      SCOPED_TRACE(which);
      EmptyFormAndNetmailDirs();
      const fs::path full = dir_.path() / "full";
      testing_support::FullFileSystem disk(full);
      if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs failed: a full file system cannot be made here";
      disk.Fill();
      if (std::string(which) == "forms") {
        ::Setup.FormDir = full.string() + "/";
      } else {
        ::Setup.NetmailDir = full.string() + "/";
      }
      // A full form directory is a run-time error before anything is
      // announced; a full netmail directory leaves the form saved, and the
      // netmail that failed is logged with its directory and the error.
      const bool forms = std::string(which) == "forms";
      CallerInfo.NodeText = "01";
      fs::remove(dir_.path() / "ERROR01.LOG");
      EXPECT_EQ(Run(Register), forms ? 101 : 0);
      ResetProgramEnd();
      EXPECT_EQ(disk.Others(), std::vector<std::string>{});
      if (forms) {
        EXPECT_TRUE(Names(netmail_).empty());
      } else {
        EXPECT_EQ(Names(forms_).size(), 1u);
        const std::string log = testing_support::ReadFileBytes(dir_.path() / "ERROR01.LOG");
        EXPECT_NE(log.find("Netmail to " + full.string() + " failed: I/O ERROR : Disk write error; the form "),
                  std::string::npos)
            << log;
      }
      ::Setup.FormDir = forms_.string() + "/";
      ::Setup.NetmailDir = netmail_.string() + "/";
    }
  }
}

}  // namespace
