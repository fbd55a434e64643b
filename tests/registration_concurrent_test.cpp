// Several doors register the same surname into one form and netmail
// directory at the same moment: real processes, one per line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "door/announce.h"
#include "door/donor_form.h"
#include "door/questionnaire.h"
#include "door/setup_reader.h"
#include "netmail/msg_writer.h"
#include "platform/process/clock.h"
#include "session/caller_info.h"
#include "support/ftn_check.h"
#include "support/registration_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;

// Forks eight doors that each write, name and announce a form in shared directories, holds them at
// a pipe until the last one exists, and then checks the files they leave. The parent fills in
// DonorForm before each fork, and a different address in each form tells whose file is whose.
// Names, contents, MSGIDs and addresses are gathered in sets, so a lost, mixed or doubled file
// shows as a wrong set or a refused insert.
constexpr int kDoors = 8;
constexpr auto kDeadline = std::chrono::seconds(30);
constexpr int kAlarm_s = 40;

using ConcurrentRegistration = RegistrationFixture;

// Door 0 gets "Dorpsstraat 100", door 7 "Dorpsstraat 107": all of one length, so none is the
// beginning of another.
std::string AddressOf(int door) { return "Dorpsstraat " + std::to_string(100 + door); }

// Waits for every door to end with 0; a door still running at the deadline
// fails the test and every door is killed.
void WaitForDoors(const std::vector<pid_t>& children) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  for (pid_t child : children) {
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        for (pid_t other : children) kill(other, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "a door did not end in time";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "door ended with " << status;
  }
}

TEST_F(ConcurrentRegistration, EveryFormAndNetmailArrivesWholeUnderItsOwnName) {
  int start[2] = {-1, -1};
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  std::vector<std::string> expected_forms;
  for (int door = 0; door < kDoors; ++door) {
    DonorForm = DonorFormRecord{};
    DonorForm.Naam = "Piet Jansen";
    DonorForm.Adres = AddressOf(door);
    expected_forms.push_back(DonorFormText());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(kAlarm_s);
      close(start[1]);
      char go = 0;
      // Every door waits until all are there, then they race.
      if (read(start[0], &go, 1) < 0) _exit(100);
      int status = RunProgram([] {
        WriteDonorForm();
        NameDonorForm();
        AnnounceDonor();
      });
      _exit(status);
    }
    children.push_back(child);
  }
  close(start[0]);
  close(start[1]);  // all doors start now

  WaitForDoors(children);
  if (HasFatalFailure()) return;

  // Forms: Jansen_1 ... Jansen_8, no temporary file left, each one door's.
  std::set<std::string> form_names;
  std::set<std::string> forms_seen;
  for (const auto& entry : fs::directory_iterator(forms_)) {
    form_names.insert(entry.path().filename().string());
    forms_seen.insert(ReadFileBytes(entry.path()));
  }
  std::set<std::string> expected_names;
  for (int n = 1; n <= kDoors; ++n) expected_names.insert("Jansen_" + std::to_string(n) + ".DON");
  EXPECT_EQ(form_names, expected_names);
  EXPECT_EQ(forms_seen, std::set<std::string>(expected_forms.begin(), expected_forms.end()));

  // Netmail: 2.msg ... 9.msg, each whole and carrying one door's form.
  // Every door's clock says the same second: the MSGIDs still differ, and a
  // tosser takes each message.
  std::set<std::string> msg_names;
  std::set<std::string> addresses_seen;
  std::set<std::string> msgids;
  for (const auto& entry : fs::directory_iterator(netmail_)) {
    msg_names.insert(entry.path().filename().string());
    std::string bytes = ReadFileBytes(entry.path());
    const std::size_t msgid = bytes.find("\x01MSGID: ");
    ASSERT_NE(msgid, std::string::npos);
    EXPECT_TRUE(msgids.insert(bytes.substr(msgid, bytes.find('\r', msgid) - msgid)).second)
        << "two netmails carry " << bytes.substr(msgid, bytes.find('\r', msgid) - msgid);
    testing_support::ExpectTosserAccepts(entry.path().string(),
                                         {"Gelvane-Door v" + testing_support::kRelease, "Jan de Vries",
                                          "Piet Jansen heeft zich als donateur aangemeld.", "2:280/1", "2:280/1",
                                          "0x0181"});
    ASSERT_GT(bytes.size(), 190u);
    EXPECT_EQ(bytes.back(), '\0');
    EXPECT_NE(bytes.find(" * Origin : This is the way to do it, Tarvel Software  (2:280/1)"), std::string::npos);
    for (int door = 0; door < kDoors; ++door) {
      if (bytes.find(" Adres              : " + AddressOf(door) + "\r") != std::string::npos) {
        EXPECT_TRUE(addresses_seen.insert(AddressOf(door)).second) << "two netmails carry " << AddressOf(door);
      }
    }
  }
  std::set<std::string> expected_msgs;
  for (int n = 2; n < 2 + kDoors; ++n) expected_msgs.insert(MsgFileName(n));
  EXPECT_EQ(msg_names, expected_msgs);
  EXPECT_EQ(addresses_seen.size(), static_cast<std::size_t>(kDoors));
}

// Far more lines than the netmail numbers' low bits could tell apart finish
// in one second of a clock that stands still: every netmail still gets a
// MSGID serial of its own, none below the clock's, and a tosser takes each.
TEST_F(ConcurrentRegistration, ManyLinesFinishingInOneSecondGetDistinctMsgIds) {
  constexpr int kManyDoors = 48;
  int start[2] = {-1, -1};
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  auto surname = [](int door) {
    return std::string("Lijn") + static_cast<char>('a' + door / 26) + static_cast<char>('a' + door % 26);
  };
  for (int door = 0; door < kManyDoors; ++door) {
    DonorForm = DonorFormRecord{};
    DonorForm.Naam = "Piet " + surname(door);
    DonorForm.Adres = AddressOf(door);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(kAlarm_s);
      close(start[1]);
      char go = 0;
      if (read(start[0], &go, 1) < 0) _exit(100);
      _exit(RunProgram([] {
        WriteDonorForm();
        NameDonorForm();
        AnnounceDonor();
      }));
    }
    children.push_back(child);
  }
  close(start[0]);
  close(start[1]);

  WaitForDoors(children);
  if (HasFatalFailure()) return;

  std::set<std::uint32_t> serials;
  std::uint32_t clock_serial = 0;
  ASSERT_TRUE(UnixTime(DosNow(), clock_serial));
  int messages = 0;
  for (const auto& entry : fs::directory_iterator(netmail_)) {
    if (entry.path().extension() != ".msg") continue;
    ++messages;
    const std::string bytes = ReadFileBytes(entry.path());
    const std::string lead = "\x01MSGID: 2:280/1 ";
    const std::size_t msgid = bytes.find(lead);
    ASSERT_NE(msgid, std::string::npos);
    const std::size_t at = msgid + lead.size();
    const std::string digits = bytes.substr(at, bytes.find('\r', at) - at);
    ASSERT_EQ(digits.size(), 8u) << digits;
    ASSERT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos) << digits;
    const auto serial = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
    EXPECT_GT(serial, clock_serial);  // the announcement's is one above the run's first
    EXPECT_TRUE(serials.insert(serial).second) << "two netmails carry the serial " << digits;
    testing_support::ExpectTosserAccepts(entry.path().string(),
                                         {"Gelvane-Door v" + testing_support::kRelease, "Jan de Vries",
                                          "Piet Jansen heeft zich als donateur aangemeld.", "2:280/1", "2:280/1",
                                          "0x0181"});
  }
  EXPECT_EQ(messages, kManyDoors);
  EXPECT_EQ(serials.size(), static_cast<std::size_t>(kManyDoors));
}

}  // namespace
