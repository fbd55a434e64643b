// STUB: replaced by the real implementation.
#include "platform/dos_files.h"
#include "platform/program_end.h"
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }
std::string DosToHostPath(std::string_view p) {
  std::string s(p);
  for (auto& c : s) if (c == '\\') c = '/';
  return s;
}
int DosErrorFromErrno(int e) { return e == ENOENT ? 2 : 5; }
void IoCheck(int code, std::source_location where) { if (code) RunError(code, where); }
char DosCurrentDrive() { return 'C'; }
std::string DosGetCurrentDir() { return std::filesystem::current_path().string(); }
int DosChangeDir(std::string_view p) { return p.empty() ? 0 : chdir(DosToHostPath(p).c_str()) == 0 ? 0 : 3; }
std::vector<std::string> DosFindFiles(std::string_view) { return {}; }
int DosRename(std::string_view a, std::string_view b) { return rename(DosToHostPath(a).c_str(), DosToHostPath(b).c_str()) ? 5 : 0; }
int DosErase(std::string_view a) { return unlink(DosToHostPath(a).c_str()) ? 2 : 0; }
DosFile::~DosFile() { Close(); }
DosFile::DosFile(DosFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
DosFile& DosFile::operator=(DosFile&& o) noexcept { std::swap(fd_, o.fd_); return *this; }
int DosFile::Open(std::string_view p, Mode) { fd_ = open(DosToHostPath(p).c_str(), O_RDWR); return fd_ < 0 ? 2 : 0; }
int DosFile::Create(std::string_view p) { fd_ = open(DosToHostPath(p).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644); return fd_ < 0 ? 3 : 0; }
int DosFile::CreateNew(std::string_view p) { fd_ = open(DosToHostPath(p).c_str(), O_RDWR | O_CREAT | O_EXCL, 0644); return fd_ < 0 ? 80 : 0; }
int DosFile::Read(void* b, std::size_t n, std::size_t& got) { auto r = read(fd_, b, n); got = r < 0 ? 0 : r; return r < 0 ? 100 : 0; }
int DosFile::Write(const void* b, std::size_t n) { return write(fd_, b, n) == (ssize_t)n ? 0 : 101; }
int DosFile::Seek(std::int64_t o) { return lseek(fd_, o, SEEK_SET) < 0 ? 6 : 0; }
int DosFile::SeekEnd() { return lseek(fd_, 0, SEEK_END) < 0 ? 6 : 0; }
int DosFile::Truncate() { return 0; }
int DosFile::Close() { if (fd_ >= 0) close(fd_); fd_ = -1; return 0; }
int RecordFile::Reset(std::string_view p) { return file_.Open(p, DosFile::Mode::kReadWrite); }
int RecordFile::Rewrite(std::string_view p) { return file_.Create(p); }
int RecordFile::ReadRecord(std::uint8_t* r) { std::size_t got = 0; int e = file_.Read(r, record_size_, got); return e ? e : got == record_size_ ? 0 : 100; }
int RecordFile::WriteRecord(const std::uint8_t* r) { return file_.Write(r, record_size_); }
int RecordFile::Seek(std::int64_t n) { return file_.Seek(n * record_size_); }
int RecordFile::Close() { return file_.Close(); }
int TextFile::Reset(std::string_view p) { return file_.Open(p, DosFile::Mode::kRead); }
int TextFile::Rewrite(std::string_view p) { return file_.Create(p); }
int TextFile::Append(std::string_view p) { int e = file_.Open(p, DosFile::Mode::kWrite); return e ? e : file_.SeekEnd(); }
bool TextFile::Eof() { return true; }
int TextFile::ReadLine(std::string& line, std::size_t) { line.clear(); return 0; }
int TextFile::Write(std::string_view t) { return file_.Write(t.data(), t.size()); }
int TextFile::WriteLine(std::string_view t) { int e = Write(t); return e ? e : Write("\r\n"); }
int TextFile::Flush() { return 0; }
int TextFile::Close() { return file_.Close(); }
int TextFile::Fill() { return 0; }
