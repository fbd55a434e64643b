// The DOS file services on a real file system: case-insensitive paths and
// drives, directory search, DOS error numbers, text and record files.
#include "platform/dos/dos_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/program_end.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::ScopedCwd;
using testing_support::ScopedDrive;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The scratch directory as a DOS path with backslashes, ending in one.
std::string DosDir(const TempDir& dir) {
  std::string path = dir.dir();
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::vector<std::string> EntriesOf(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A tree with mixed-case names, as a sysop's disk copied from DOS might hold.
class DosTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_.path() / "NetMail");
    fs::create_directories(tmp_.path() / "SubDir" / "Deeper");
    WriteFileBytes(tmp_.path() / "NetMail" / "12.Msg", "twelve");
    WriteFileBytes(tmp_.path() / "SubDir" / "Deeper" / "SetVorn.CFG", "config");
  }
  ~DosTreeTest() override { (void)DosChangeDir("C:"); }

  TempDir tmp_;
};

struct PathCase {
  const char* dos;   // below the scratch directory
  const char* host;  // expected, below the scratch directory
};

TEST_F(DosTreeTest, ResolvesEveryComponentIgnoringCase) {
  const PathCase cases[] = {
      {"netmail\\12.msg", "NetMail/12.Msg"},
      {"NETMAIL/12.MSG", "NetMail/12.Msg"},
      {"NetMail\\12.Msg", "NetMail/12.Msg"},
      {"subdir\\\\deeper//setvorn.cfg", "SubDir/Deeper/SetVorn.CFG"},
      {"SUBDIR/\\DEEPER\\SetVorn.cfg", "SubDir/Deeper/SetVorn.CFG"},
      {"subdir\\.\\deeper\\setvorn.cfg", "SubDir/Deeper/SetVorn.CFG"},
      {"netmail\\new.MSG", "NetMail/new.MSG"},             // missing last component kept as given
      {"NoDir\\Deeper\\x.msg", "NoDir/Deeper/x.msg"},      // nothing below a missing directory
      {"SUBDIR\\DEEPER\\", "SubDir/Deeper"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosToHostPath(DosDir(tmp_) + c.dos), tmp_.dir() + c.host) << c.dos;
  }
  // ".." goes up through the host.
  EXPECT_TRUE(fs::equivalent(DosToHostPath(DosDir(tmp_) + "subdir\\deeper\\..\\..\\NETMAIL\\12.MSG"),
                             tmp_.path() / "NetMail" / "12.Msg"));
}

TEST_F(DosTreeTest, RelativePathsStartAtTheCurrentDirectory) {
  ScopedCwd cwd(tmp_.path() / "SubDir");
  EXPECT_EQ(DosToHostPath("deeper\\SETVORN.CFG"), "Deeper/SetVorn.CFG");
  EXPECT_EQ(DosToHostPath("..\\netmail\\12.MSG"), "../NetMail/12.Msg");
  DosFile file;
  EXPECT_EQ(file.Open("DEEPER\\setvorn.cfg", DosFile::Mode::kRead), 0);
}

TEST_F(DosTreeTest, DriveLettersMapThroughTheEnvironment) {
  ScopedDrive drive_d('D', tmp_.str());
  ScopedDrive drive_e('E', tmp_.dir() + "SubDir/");
  EXPECT_EQ(DosToHostPath("D:\\NETMAIL\\12.MSG"), tmp_.dir() + "NetMail/12.Msg");
  EXPECT_EQ(DosToHostPath("d:/netmail/12.msg"), tmp_.dir() + "NetMail/12.Msg");
  EXPECT_EQ(DosToHostPath("E:\\deeper\\setvorn.cfg"), tmp_.dir() + "SubDir/Deeper/SetVorn.CFG");
  EXPECT_EQ(DosToHostPath("D:"), tmp_.str());
  {
    ScopedDrive unset('C', "");
    EXPECT_EQ(DosToHostPath("C:\\etc"), "/etc");
    EXPECT_EQ(DosToHostPath("\\etc"), "/etc");
  }

  // "D:" alone only changes the drive; a rooted path then starts at D's root.
  EXPECT_EQ(DosCurrentDrive(), 'C');
  const std::string cwd_before = DosGetCurrentDir();
  EXPECT_EQ(DosChangeDir("D:"), 0);
  EXPECT_EQ(DosCurrentDrive(), 'D');
  EXPECT_EQ(DosGetCurrentDir(), cwd_before);
  EXPECT_EQ(DosToHostPath("\\netmail\\12.msg"), tmp_.dir() + "NetMail/12.Msg");
  EXPECT_EQ(DosChangeDir("C:"), 0);
  EXPECT_EQ(DosCurrentDrive(), 'C');
}

// The drive variables reach the paths only through the table a program sets
// at start; with no table every drive is "/".
TEST_F(DosTreeTest, DriveVariablesTakeEffectOnlyThroughTheTable) {
  const std::optional<DosDriveRoots> before = DosChosenDriveRoots();
  ScopedEnv drive_d("DOS_DRIVE_D", tmp_.str());
  DosSetDriveRoots(std::nullopt);
  EXPECT_EQ(DosToHostPath("D:\\etc"), "/etc");
  DosSetDriveRoots(DosDriveRootsFromEnvironment());
  EXPECT_EQ(DosToHostPath("D:\\NETMAIL\\12.MSG"), tmp_.dir() + "NetMail/12.Msg");
  DosSetDriveRoots(before);
}

TEST_F(DosTreeTest, ChangeDirFollowsDrivesAndCase) {
  ScopedCwd restore(fs::current_path());
  ScopedDrive drive_d('D', tmp_.str());
  EXPECT_EQ(DosChangeDir(""), 0);
  EXPECT_EQ(DosChangeDir("D:\\SUBDIR\\deeper"), 0);
  EXPECT_EQ(DosCurrentDrive(), 'D');
  EXPECT_TRUE(fs::equivalent(DosGetCurrentDir(), tmp_.path() / "SubDir" / "Deeper"));
  EXPECT_EQ(DosChangeDir(".."), 0);
  EXPECT_TRUE(fs::equivalent(DosGetCurrentDir(), tmp_.path() / "SubDir"));
  EXPECT_EQ(DosChangeDir("D:\\NoSuchDir"), 3);
  EXPECT_EQ(DosChangeDir("D:\\NetMail\\12.msg"), 3);  // a file is no directory
  EXPECT_TRUE(fs::equivalent(DosGetCurrentDir(), tmp_.path() / "SubDir"));
}

TEST_F(DosTreeTest, CreatingUnderAnotherCaseReusesTheExistingFile) {
  const fs::path deeper = tmp_.path() / "SubDir" / "Deeper";
  const std::string dos_name = DosDir(tmp_) + "subdir\\deeper\\setvorn.cfg";
  {
    DosFile file;
    ASSERT_EQ(file.Create(dos_name), 0);
    ASSERT_EQ(file.Write("dos", 3), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFileBytes(deeper / "SetVorn.CFG"), "dos");
  }
  {
    RecordFile file(2);
    const std::uint8_t record[2] = {'r', 'f'};
    ASSERT_EQ(file.Rewrite(DosDir(tmp_) + "SUBDIR\\DEEPER\\SETVORN.CFG"), 0);
    ASSERT_EQ(file.WriteRecord(record), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFileBytes(deeper / "SetVorn.CFG"), "rf");
  }
  {
    TextFile file;
    ASSERT_EQ(file.Rewrite(DosDir(tmp_) + "SubDir\\Deeper\\setVORN.cfg"), 0);
    ASSERT_EQ(file.WriteLine("text"), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFileBytes(deeper / "SetVorn.CFG"), "text\r\n");
  }
  EXPECT_EQ(EntriesOf(deeper), std::vector<std::string>{"SetVorn.CFG"});

  DosFile again;
  EXPECT_EQ(again.CreateNew(DosDir(tmp_) + "SUBDIR\\deeper\\SETVORN.Cfg"), 80);
  EXPECT_FALSE(again.IsOpen());
  EXPECT_EQ(ReadFileBytes(deeper / "SetVorn.CFG"), "text\r\n");
  EXPECT_EQ(again.CreateNew(DosDir(tmp_) + "SUBDIR\\deeper\\NEW.CFG"), 0);
  EXPECT_EQ(EntriesOf(deeper), (std::vector<std::string>{"NEW.CFG", "SetVorn.CFG"}));
}

TEST(DosFindFiles, MatchesPatternsIgnoringCase) {
  TempDir tmp;
  const fs::path mail = tmp.path() / "NetMail";
  fs::create_directories(mail / "Sub");
  for (const char* name : {"12.msg", "5.MSG", "README.MSG", "readme.txt", ".hidden", "NOEXT", "a.msg.bak"}) {
    WriteFileBytes(mail / name, "x");
  }
  struct FindCase {
    const char* pattern;
    std::vector<std::string> found;
  };
  const FindCase cases[] = {
      {"*.MSG", {"12.msg", "5.MSG", "README.MSG"}},
      {"*.msg", {"12.msg", "5.MSG", "README.MSG"}},
      {"?.msg", {"5.MSG"}},
      {"??.MSG", {"12.msg"}},
      {"readme.*", {"README.MSG", "readme.txt"}},
      {"README.TXT", {"readme.txt"}},
      {"sub", {"Sub"}},
      {"noext.*", {"NOEXT"}},
      {"*", {".hidden", "12.msg", "5.MSG", "NOEXT", "README.MSG", "Sub", "a.msg.bak", "readme.txt"}},
      {"*.*", {".hidden", "12.msg", "5.MSG", "NOEXT", "README.MSG", "Sub", "a.msg.bak", "readme.txt"}},
      {"*.bak", {"a.msg.bak"}},
      {"nothing.*", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosFindFiles(DosDir(tmp) + "NETMAIL\\" + c.pattern), c.found) << c.pattern;
  }
  EXPECT_TRUE(DosFindFiles(DosDir(tmp) + "NoDir\\*.*").empty());
  EXPECT_TRUE(DosFindFiles(DosDir(tmp) + "netmail\\12.msg\\*.*").empty());

  ScopedCwd cwd(mail);
  EXPECT_EQ(DosFindFiles("?.Msg"), std::vector<std::string>{"5.MSG"});
  ScopedDrive drive_q('Q', tmp.str());
  EXPECT_EQ(DosFindFiles("Q:\\netmail\\12.*"), std::vector<std::string>{"12.msg"});
}

// Error numbers from operations that really fail on disk.
class DosErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_.path() / "Data");
    WriteFileBytes(tmp_.path() / "Data" / "Short.Bbs", std::string(100, 'e'));
    WriteFileBytes(tmp_.path() / "Data" / "Keep.Txt", "keep");
  }
  std::string Dos(const char* name) const { return DosDir(tmp_) + name; }

  TempDir tmp_;
};

TEST_F(DosErrorTest, OpeningMissingNamesAndDirectories) {
  struct OpenCase {
    const char* name;
    int code;
  };
  const OpenCase cases[] = {
      {"NoDir\\file.txt", 3},
      {"data\\NoDir\\file.txt", 3},
      {"data\\keep.txt\\file.txt", 3},  // a file used as a directory
      {"data\\missing.txt", 2},
      {"DATA", 5},  // a directory is no file
  };
  for (const auto& c : cases) {
    DosFile file;
    EXPECT_EQ(file.Open(Dos(c.name), DosFile::Mode::kRead), c.code) << c.name;
    EXPECT_FALSE(file.IsOpen()) << c.name;
    RecordFile records(10);
    EXPECT_EQ(records.Reset(Dos(c.name)), c.code) << c.name;
    TextFile text;
    EXPECT_EQ(text.Reset(Dos(c.name)), c.code) << c.name;
    EXPECT_EQ(text.Append(Dos(c.name)), c.code) << c.name;
  }
  DosFile file;
  EXPECT_EQ(file.Create(Dos("NoDir\\new.txt")), 3);
  EXPECT_EQ(file.CreateNew(Dos("NoDir\\new.txt")), 3);
  EXPECT_EQ(DosErase(Dos("data\\missing.txt")), 2);
  EXPECT_EQ(DosErase(Dos("nodir\\missing.txt")), 3);
  EXPECT_EQ(DosErase(Dos("DATA\\KEEP.TXT")), 0);
  EXPECT_FALSE(fs::exists(tmp_.path() / "Data" / "Keep.Txt"));
}

TEST_F(DosErrorTest, ShortRecordIsReadPastEnd) {
  RecordFile exitinfo(2363);
  ASSERT_EQ(exitinfo.Reset(Dos("DATA\\SHORT.BBS")), 0);
  std::vector<std::uint8_t> record(2363);
  EXPECT_EQ(exitinfo.ReadRecord(record.data()), 100);

  RecordFile small(40);
  ASSERT_EQ(small.Reset(Dos("data\\short.bbs")), 0);
  EXPECT_EQ(small.ReadRecord(record.data()), 0);
  EXPECT_EQ(small.ReadRecord(record.data()), 0);
  EXPECT_EQ(small.ReadRecord(record.data()), 100);  // 20 bytes left
  EXPECT_EQ(small.Seek(1), 0);
  EXPECT_EQ(small.ReadRecord(record.data()), 0);
  EXPECT_EQ(small.Close(), 0);
  EXPECT_EQ(small.ReadRecord(record.data()), 103);
}

TEST_F(DosErrorTest, FilesNotOpenGive103) {
  DosFile file;
  char byte = 0;
  std::size_t got = 0;
  EXPECT_EQ(file.Read(&byte, 1, got), 103);
  EXPECT_EQ(file.Write(&byte, 1), 103);
  EXPECT_EQ(file.Seek(0), 103);
  RecordFile records(4);
  const std::uint8_t record[4] = {};
  EXPECT_EQ(records.WriteRecord(record), 103);
  TextFile text;
  std::string line;
  EXPECT_EQ(text.ReadLine(line), 103);
  EXPECT_EQ(text.WriteLine("x"), 103);
  EXPECT_TRUE(text.Eof());
}

TEST_F(DosErrorTest, RenameNeverReplaces) {
  WriteFileBytes(tmp_.path() / "Data" / "Other.Txt", "other");
  EXPECT_EQ(DosRename(Dos("data\\other.txt"), Dos("DATA\\KEEP.TXT")), 5);
  EXPECT_EQ(DosRename(Dos("data\\other.txt"), Dos("data\\keep.txt")), 5);
  EXPECT_EQ(ReadFileBytes(tmp_.path() / "Data" / "Keep.Txt"), "keep");
  EXPECT_EQ(ReadFileBytes(tmp_.path() / "Data" / "Other.Txt"), "other");

  EXPECT_EQ(DosRename(Dos("data\\missing.txt"), Dos("data\\new.txt")), 2);
  EXPECT_EQ(DosRename(Dos("nodir\\other.txt"), Dos("data\\new.txt")), 3);
  EXPECT_EQ(DosRename(Dos("data\\other.txt"), Dos("nodir\\new.txt")), 3);

  // A change of case of the same file is allowed.
  EXPECT_EQ(DosRename(Dos("DATA\\OTHER.TXT"), Dos("data\\OTHER.TXT")), 0);
  EXPECT_EQ(EntriesOf(tmp_.path() / "Data"), (std::vector<std::string>{"Keep.Txt", "OTHER.TXT", "Short.Bbs"}));
  EXPECT_EQ(DosRename(Dos("data\\other.txt"), Dos("data\\Moved.txt")), 0);
  EXPECT_EQ(EntriesOf(tmp_.path() / "Data"), (std::vector<std::string>{"Keep.Txt", "Moved.txt", "Short.Bbs"}));
  EXPECT_EQ(ReadFileBytes(tmp_.path() / "Data" / "Moved.txt"), "other");
}

TEST_F(DosErrorTest, ReadOnlyFileOpenedForWritingIs5) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, which ignores permission bits";
  const fs::path locked = tmp_.path() / "Data" / "Keep.Txt";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  DosFile file;
  EXPECT_EQ(file.Open(Dos("data\\keep.txt"), DosFile::Mode::kReadWrite), 5);
  EXPECT_EQ(file.Open(Dos("data\\keep.txt"), DosFile::Mode::kWrite), 5);
  RecordFile records(4);
  EXPECT_EQ(records.Reset(Dos("DATA\\KEEP.TXT")), 5);
  EXPECT_EQ(file.Open(Dos("data\\keep.txt"), DosFile::Mode::kRead), 0);
}

// A write that does not fit (the file-size limit stands for a full disk,
// for root as well) is a disk write error, 101.
TEST_F(DosErrorTest, FullDiskIs101) {
  testing_support::WriteFileBytes(tmp_.path() / "data.txt", "");
  testing_support::ScopedFileSizeLimit limit(2);
  DosFile file;
  ASSERT_EQ(file.Open(DosDir(tmp_) + "DATA.TXT", DosFile::Mode::kWrite), 0);
  EXPECT_EQ(file.Write("abc", 3), 101);

  // A text file buffers, so the failure shows at Flush or Close.
  TextFile text;
  ASSERT_EQ(text.Append(DosDir(tmp_) + "data.txt"), 0);
  EXPECT_EQ(text.WriteLine("lost"), 0);
  EXPECT_EQ(text.Close(), 101);
}

// Reads every line until Eof, as the door reads its text files.
std::vector<std::string> ReadAllLines(const fs::path& host_path, std::size_t max_length) {
  TextFile file;
  std::vector<std::string> lines;
  EXPECT_EQ(file.Reset(host_path.string()), 0);
  std::size_t guard = 0;
  while (!file.Eof() && guard++ < 10000) {
    std::string line;
    EXPECT_EQ(file.ReadLine(line, max_length), 0);
    lines.push_back(line);
  }
  std::string after;
  EXPECT_EQ(file.ReadLine(after, max_length), 0);
  EXPECT_EQ(after, "");
  EXPECT_EQ(file.Close(), 0);
  return lines;
}

TEST(DosTextFile, ReadsLinesAsDosDoes) {
  TempDir tmp;
  struct LineCase {
    const char* what;
    std::string bytes;
    std::size_t max_length;
    std::vector<std::string> lines;
  };
  const std::string filled(TextFile::kReadSize - 1, 'x');  // one short of a read
  std::string long_line;
  for (int n = 0; long_line.size() < 100000; ++n) long_line += static_cast<char>(n % 2 ? '\r' : 'a' + n % 26);
  long_line.resize(100000);  // lone CRs all along it, across every buffer
  const LineCase cases[] = {
      {"CR LF", "one\r\ntwo\r\n", 255, {"one", "two"}},
      {"lone LF", "one\ntwo\n", 255, {"one", "two"}},
      {"lone CR kept", "a\rb\r\nc\r", 255, {"a\rb", "c\r"}},
      {"empty lines", "\r\n\n\r\n", 255, {"", "", ""}},
      {"long line cut", "abcdefgh\r\nxy\r\n", 3, {"abc", "xy"}},
      {"last line without end", "one\r\nlast", 255, {"one", "last"}},
      {"empty file", "", 255, {}},
      {"Ctrl-Z ends the file", "one\r\n\x1A" "trailer\r\n", 255, {"one"}},
      {"Ctrl-Z inside a line", "one\x1Atrailer\r\nmore", 255, {"one"}},
      {"CR LF across the buffer", filled + "\r\ny", TextFile::kReadSize + 10, {filled, "y"}},
      {"lone CR at the buffer end", filled + "\rz", TextFile::kReadSize + 10, {filled + "\rz"}},
      {"long line across the buffer", std::string(TextFile::kReadSize + 900, 'a') + "\r\nb", 255,
       {std::string(255, 'a'), "b"}},
      {"long line cut with a lone CR", "ab\rcdef\r\nxy", 4, {"ab\rc", "xy"}},
      {"whole line of 100,000 bytes", long_line + "\r\n" + long_line, TextFile::kWholeLine, {long_line, long_line}},
      {"Ctrl-Z far into a whole line", long_line + "\x1A" "trailer", TextFile::kWholeLine, {long_line}},
  };
  for (const auto& c : cases) {
    const fs::path path = tmp.path() / "TEXT.ANS";
    WriteFileBytes(path, c.bytes);
    EXPECT_EQ(ReadAllLines(path, c.max_length), c.lines) << c.what;
  }
}

TEST(DosTextFile, WritesWithCrLfAndAppends) {
  TempDir tmp;
  const std::string name = DosDir(tmp) + "ERROR01.LOG";
  TextFile file;
  ASSERT_EQ(file.Rewrite(name), 0);
  EXPECT_EQ(file.WriteLine("first"), 0);
  EXPECT_EQ(file.Write("par"), 0);
  EXPECT_EQ(file.Write("tial"), 0);
  std::string line;
  EXPECT_EQ(file.ReadLine(line), 104);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadFileBytes(tmp.path() / "ERROR01.LOG"), "first\r\npartial");

  const std::string big(10000, 'b');
  ASSERT_EQ(file.Append(DosDir(tmp) + "error01.log"), 0);
  EXPECT_EQ(file.WriteLine(""), 0);
  EXPECT_EQ(file.WriteLine(big), 0);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadFileBytes(tmp.path() / "ERROR01.LOG"), "first\r\npartial\r\n" + big + "\r\n");
  EXPECT_EQ(EntriesOf(tmp.path()), std::vector<std::string>{"ERROR01.LOG"});

  ASSERT_EQ(file.Reset(name), 0);
  EXPECT_EQ(file.Write("x"), 105);
  {
    TextFile unflushed;
    ASSERT_EQ(unflushed.Rewrite(DosDir(tmp) + "LATE.TXT"), 0);
    EXPECT_EQ(unflushed.Write("kept at destruction"), 0);
  }
  EXPECT_EQ(ReadFileBytes(tmp.path() / "LATE.TXT"), "kept at destruction");
}

TEST(DosFile, ReadsWritesSeeksAndTruncates) {
  TempDir tmp;
  DosFile file;
  ASSERT_EQ(file.Create(DosDir(tmp) + "USERS.BBS"), 0);
  ASSERT_EQ(file.Write("0123456789", 10), 0);
  ASSERT_EQ(file.Seek(4), 0);
  char bytes[16] = {};
  std::size_t got = 0;
  ASSERT_EQ(file.Read(bytes, sizeof bytes, got), 0);
  EXPECT_EQ(std::string(bytes, got), "456789");
  ASSERT_EQ(file.Seek(3), 0);
  ASSERT_EQ(file.Truncate(), 0);
  ASSERT_EQ(file.SeekEnd(), 0);
  ASSERT_EQ(file.Write("!", 1), 0);

  DosFile moved = std::move(file);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_EQ(moved.Close(), 0);
  EXPECT_EQ(ReadFileBytes(tmp.path() / "USERS.BBS"), "012!");

  // Read-only handles refuse writes.
  ASSERT_EQ(file.Open(DosDir(tmp) + "users.bbs", DosFile::Mode::kRead), 0);
  EXPECT_NE(file.Write("x", 1), 0);
}

TEST(DosIoCheck, EndsTheProgramWithTheCallersAddress) {
  TempDir tmp;
  std::source_location failing_line;
  const int status = RunProgram([&] {
    IoCheck(0);
    DosFile file;
    failing_line = std::source_location::current(); IoCheck(file.Open(DosDir(tmp) + "NoDir\\X.DAT", DosFile::Mode::kRead));
    ADD_FAILURE() << "IoCheck returned after an error";
  });
  EXPECT_EQ(status, 3);
  EXPECT_EQ(ExitCode(), 3);
  ASSERT_TRUE(ErrorAddr().has_value());
  EXPECT_EQ(*ErrorAddr(), ErrorAddressAt(failing_line));
  ResetProgramEnd();

  testing_support::WriteFileBytes(tmp.path() / "full.dat", "");
  const std::string full_path = DosDir(tmp) + "FULL.DAT";
  testing_support::ScopedFileSizeLimit limit(0);
  const int full = RunProgram([&] {
    DosFile file;
    IoCheck(file.Open(full_path, DosFile::Mode::kWrite));
    IoCheck(file.Write("x", 1));
  });
  EXPECT_EQ(full, 101);
  ResetProgramEnd();
}

// Only regular files open as files: a FIFO nobody writes to, a device and a
// directory are refused at once with 5, in every way of opening, and a
// create over one of them changes nothing.
TEST_F(DosErrorTest, OnlyRegularFilesOpen) {
  ASSERT_EQ(::mkfifo((tmp_.path() / "Data" / "Fifo.Def").c_str(), 0666), 0);
  fs::create_symlink("/dev/zero", tmp_.path() / "Data" / "Zero.Bbs");
  fs::create_symlink("/dev/null", tmp_.path() / "Data" / "Null.Ans");
  fs::create_directory(tmp_.path() / "Data" / "Dir.Log");
  alarm(20);  // an open that waits would hang the test
  for (const char* name : {"data\\fifo.def", "DATA\\ZERO.BBS", "data\\null.ans", "data\\dir.log"}) {
    SCOPED_TRACE(name);
    DosFile file;
    for (DosFile::Mode mode : {DosFile::Mode::kRead, DosFile::Mode::kWrite, DosFile::Mode::kReadWrite,
                               DosFile::Mode::kAppend}) {
      EXPECT_EQ(file.Open(Dos(name), mode), 5);
      EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(file.Create(Dos(name)), 5);
    RecordFile records(10);
    EXPECT_EQ(records.Reset(Dos(name)), 5);
    EXPECT_EQ(records.Rewrite(Dos(name)), 5);
    TextFile text;
    EXPECT_EQ(text.Reset(Dos(name)), 5);
    EXPECT_EQ(text.Append(Dos(name)), 5);
    EXPECT_EQ(text.Rewrite(Dos(name)), 5);
  }
  alarm(0);
  EXPECT_TRUE(fs::is_fifo(tmp_.path() / "Data" / "Fifo.Def"));
  EXPECT_TRUE(fs::is_directory(tmp_.path() / "Data" / "Dir.Log"));
}

// A new text file is appended to like any other: what another writer put
// there between its creation and the first write stays.
TEST_F(DosErrorTest, ANewTextFileIsAppendedTo) {
  TextFile created;
  ASSERT_EQ(created.CreateNew(Dos("data\\new.log")), 0);
  ASSERT_EQ(created.WriteLine("first entry"), 0);
  TextFile other;
  ASSERT_EQ(other.Append(Dos("DATA\\NEW.LOG")), 0);
  ASSERT_EQ(other.WriteLine("other entry"), 0);
  ASSERT_EQ(other.Close(), 0);
  ASSERT_EQ(created.Close(), 0);
  EXPECT_EQ(ReadFileBytes(tmp_.path() / "Data" / "new.log"), "other entry\r\nfirst entry\r\n");
}

// --- files that appear whole or not at all -----------------------------------

class DosNewFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { DosNewFile::AllowUnnamed(GetParam()); }
  void TearDown() override { DosNewFile::AllowUnnamed(true); }
  std::string Dos(const char* name) const { return DosDir(tmp_) + name; }
  // What a reader of the directory sees besides temporary files.
  std::vector<std::string> Visible() const {
    std::vector<std::string> names;
    for (const std::string& name : EntriesOf(tmp_.path())) {
      if (name.size() < 4 || name.substr(name.size() - 4) != ".TMP") names.push_back(name);
    }
    return names;
  }

  TempDir tmp_;
};

TEST_P(DosNewFileTest, AppearsOnlyWhenNamedAndNeverReplaces) {
  WriteFileBytes(tmp_.path() / "2.MSG", "earlier");
  DosNewFile file;
  ASSERT_EQ(file.Create(DosDir(tmp_), "Mail", DosCreateMode::kShared), 0);
  ASSERT_EQ(file.Write("whole", 5), 0);
  EXPECT_EQ(Visible(), std::vector<std::string>{"2.MSG"});
  if (GetParam()) {
    EXPECT_EQ(EntriesOf(tmp_.path()), std::vector<std::string>{"2.MSG"});
  }
  EXPECT_EQ(file.Link(Dos("2.msg")), 80);  // another case of the same name
  EXPECT_TRUE(file.IsOpen());
  ASSERT_EQ(file.Link(Dos("3.msg")), 0);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(EntriesOf(tmp_.path()), (std::vector<std::string>{"2.MSG", "3.msg"}));
  EXPECT_EQ(ReadFileBytes(tmp_.path() / "2.MSG"), "earlier");
  EXPECT_EQ(ReadFileBytes(tmp_.path() / "3.msg"), "whole");
}

TEST_P(DosNewFileTest, DroppedWithoutANameLeavesNothing) {
  {
    DosNewFile file;
    ASSERT_EQ(file.Create(DosDir(tmp_), "Tarv", DosCreateMode::kPrivate), 0);
    ASSERT_EQ(file.Write("half", 4), 0);
  }
  DosNewFile discarded;
  ASSERT_EQ(discarded.Create(DosDir(tmp_), "Tarv", DosCreateMode::kPrivate), 0);
  discarded.Discard();
  EXPECT_TRUE(EntriesOf(tmp_.path()).empty());
  DosNewFile nowhere;
  EXPECT_EQ(nowhere.Create(Dos("NoDir\\"), "Tarv", DosCreateMode::kPrivate), 3);
  EXPECT_EQ(nowhere.Link(Dos("x.don")), 103);
}

TEST_P(DosNewFileTest, ReplaceSwapsTheWholeFileOrNothing) {
  WriteFileBytes(tmp_.path() / "setvorn.cfg", "old record");
  DosNewFile file;
  ASSERT_EQ(file.Create(DosDir(tmp_), "SetV", DosCreateMode::kShared), 0);
  ASSERT_EQ(file.Write("new record", 10), 0);
  EXPECT_EQ(ReadFileBytes(tmp_.path() / "setvorn.cfg"), "old record");
  ASSERT_EQ(file.Replace(Dos("SetVorn.CFG")), 0);
  EXPECT_EQ(EntriesOf(tmp_.path()), std::vector<std::string>{"setvorn.cfg"});
  EXPECT_EQ(ReadFileBytes(tmp_.path() / "setvorn.cfg"), "new record");

  // A write that does not fit leaves the old file and no temporary one.
  DosNewFile too_big;
  ASSERT_EQ(too_big.Create(DosDir(tmp_), "SetV", DosCreateMode::kShared), 0);
  {
    testing_support::ScopedFileSizeLimit limit(4);
    EXPECT_EQ(too_big.Write("a longer record", 15), 101);
  }
  too_big.Discard();
  EXPECT_EQ(EntriesOf(tmp_.path()), std::vector<std::string>{"setvorn.cfg"});
  EXPECT_EQ(ReadFileBytes(tmp_.path() / "setvorn.cfg"), "new record");
}

// Each step is reported, in order, with the file's tag.
std::vector<std::string> steps_seen;
void NoteStep(std::string_view tag, DosNewFile::Step step) {
  static const char* const kNames[] = {"created", "wrote", "flushed", "named"};
  steps_seen.push_back(std::string(tag) + " " + kNames[static_cast<int>(step)]);
}

TEST_P(DosNewFileTest, ReportsEachStep) {
  steps_seen.clear();
  DosNewFile::SetStepHook(NoteStep);
  DosNewFile file;
  ASSERT_EQ(file.Create(DosDir(tmp_), "Mail", DosCreateMode::kShared), 0);
  ASSERT_EQ(file.Write("head", 4), 0);
  ASSERT_EQ(file.Write("body", 4), 0);
  ASSERT_EQ(file.Link(Dos("2.msg")), 0);
  DosNewFile::SetStepHook(nullptr);
  EXPECT_EQ(steps_seen, (std::vector<std::string>{"Mail created", "Mail wrote", "Mail wrote", "Mail flushed",
                                                  "Mail named"}));
}

// Private files are never readable by others, whatever the umask; shared
// ones follow the umask.
TEST_P(DosNewFileTest, PrivateFilesKeepOthersOut) {
  struct ModeCase {
    unsigned umask;
    DosCreateMode create;
    unsigned expected;
  };
  const ModeCase cases[] = {
      {022, DosCreateMode::kPrivate, 0640},
      {077, DosCreateMode::kPrivate, 0600},
      {002, DosCreateMode::kPrivate, 0660},
      {022, DosCreateMode::kShared, 0644},
  };
  int number = 0;
  for (const ModeCase& c : cases) {
    testing_support::ScopedUmask umask(c.umask);
    const std::string name = std::to_string(++number) + ".msg";
    DosNewFile file;
    ASSERT_EQ(file.Create(DosDir(tmp_), "Mail", c.create), 0);
    ASSERT_EQ(file.Write("x", 1), 0);
    ASSERT_EQ(file.Link(DosDir(tmp_) + name), 0);
    EXPECT_EQ(testing_support::FileModeBits(tmp_.path() / name), c.expected) << name;
    const std::string log = std::to_string(number) + ".log";
    TextFile text;
    ASSERT_EQ(text.CreateNew(DosDir(tmp_) + log, c.create), 0);
    ASSERT_EQ(text.Close(), 0);
    EXPECT_EQ(testing_support::FileModeBits(tmp_.path() / log), c.expected) << log;
  }
}

// Temporaries that writers cut off at the naming left behind go at the next
// start; a writer's file in the making stays, in this process or another.
TEST(DosStaleTemporaries, OnlyThoseNoWriterHoldsGo) {
  DosNewFile::AllowUnnamed(false);
  TempDir tmp;
  const std::string dir = DosDir(tmp);
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // A writer killed after writing, before its rename (its lock went with it).
  const pid_t killed = fork();
  if (killed == 0) {
    DosNewFile file;
    if (file.Create(dir, "SetV", DosCreateMode::kShared) != 0 || file.Write("record", 6) != 0) _exit(1);
    raise(SIGKILL);
  }
  int status = 0;
  waitpid(killed, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(tmp.path() / "SetV0000.TMP"));
  // A writer still at work in another process, and one in this one.
  int ready[2] = {-1, -1};
  ASSERT_EQ(pipe(ready), 0);
  const pid_t working = fork();
  if (working == 0) {
    DosNewFile file;
    if (file.Create(dir, "SetV", DosCreateMode::kShared) != 0) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  DosNewFile own;
  ASSERT_EQ(own.Create(dir, "SetV", DosCreateMode::kShared), 0);
  WriteFileBytes(tmp.path() / "setv0009.tmp", "left in another case");
  WriteFileBytes(tmp.path() / "SetV0010.TMP", "just made, not yet locked");
  for (const char* other : {"SetV0000.CFG", "SetVx000.TMP", "Mail0000.TMP", "SetV00000.TMP"}) {
    WriteFileBytes(tmp.path() / other, "not ours");
  }
  for (const std::string& name : EntriesOf(tmp.path())) {
    if (name != "SetV0010.TMP") fs::last_write_time(tmp.path() / name, an_hour_ago);
  }

  EXPECT_EQ(DosRemoveStaleTemporaries(dir, "SetV"), 2);
  kill(working, SIGKILL);
  waitpid(working, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(EntriesOf(tmp.path()),
            (std::vector<std::string>{"Mail0000.TMP", "SetV0000.CFG", "SetV00000.TMP", "SetV0001.TMP",
                                      "SetV0002.TMP", "SetV0010.TMP", "SetVx000.TMP"}));
  DosNewFile::AllowUnnamed(true);
}

INSTANTIATE_TEST_SUITE_P(Naming, DosNewFileTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                           return std::string(param_info.param ? "Unnamed" : "TemporaryName");
                         });

}  // namespace
