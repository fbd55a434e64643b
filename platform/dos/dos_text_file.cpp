// The DOS file services on POSIX: the text file, read and written through a
// buffer, lines ended by CR LF, CR or LF, Ctrl-Z the end of the text.
#include "platform/dos/dos_files.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kCtrlZ = '\x1A';
// Lines written wait here until this many bytes do (or the file closes).
constexpr std::size_t kTextBufferSize = 4096;

}  // namespace

void TextFile::Restart() {
  (void)Close();  // a handle still open is given up for the new file
  Forget();
}

void TextFile::Forget() {
  writing_ = false;
  buffer_.clear();
  read_size_ = 0;
  position_ = 0;
  at_ctrl_z_ = false;
}

int TextFile::Reset(std::string_view dos_path) {
  Restart();
  return file_.Open(dos_path, DosFile::Mode::kRead);
}

int TextFile::Rewrite(std::string_view dos_path) {
  Restart();
  const int code = file_.Create(dos_path);
  writing_ = code == kDosOk;
  return code;
}

int TextFile::CreateNew(std::string_view dos_path, DosCreateMode create) {
  Restart();
  // Appending like every other writer: lines that write to the new file
  // before this one's first write are never overwritten.
  const int code = file_.CreateNew(dos_path, DosFile::Mode::kAppend, create);
  writing_ = code == kDosOk;
  return code;
}

int TextFile::Append(std::string_view dos_path) {
  Restart();
  int code = file_.Open(dos_path, DosFile::Mode::kAppend);
  if (code != kDosOk) {
    (void)file_.Close();  // the open failed: there is nothing to lose
    return code;
  }
  writing_ = true;
  return kDosOk;
}

int TextFile::Fill() {
  if (position_ < read_size_) return kDosOk;
  if (!read_) read_ = std::make_unique_for_overwrite<char[]>(kReadSize);
  position_ = 0;
  read_size_ = 0;
  return file_.Read(read_.get(), kReadSize, read_size_);
}

bool TextFile::Eof() {
  if (!file_.IsOpen() || writing_ || at_ctrl_z_) return true;
  if (Fill() != kDosOk || position_ >= read_size_) return true;
  if (read_[position_] == kCtrlZ) at_ctrl_z_ = true;
  return at_ctrl_z_;
}

int TextFile::ReadLine(std::string& line, std::size_t max_length) {
  line.clear();
  if (!file_.IsOpen()) return kDosFileNotOpen;
  if (writing_) return kDosFileNotOpenForInput;
  // Appends what the line may still take of [begin, begin + count).
  auto keep = [&](const char* begin, std::size_t count) {
    if (line.size() < max_length) line.append(begin, std::min(count, max_length - line.size()));
  };
  while (!at_ctrl_z_) {
    const int code = Fill();
    if (code != kDosOk) return code;
    if (position_ >= read_size_) break;  // end of file
    // The text up to the first CR, LF or Ctrl-Z of the buffer goes in whole.
    const char* begin = read_.get() + position_;
    const std::size_t rest = read_size_ - position_;
    std::size_t stop = rest;
    if (const void* lf = std::memchr(begin, '\n', stop)) stop = static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
    if (const void* cr = std::memchr(begin, '\r', stop)) stop = static_cast<std::size_t>(static_cast<const char*>(cr) - begin);
    if (const void* z = std::memchr(begin, kCtrlZ, stop)) stop = static_cast<std::size_t>(static_cast<const char*>(z) - begin);
    keep(begin, stop);
    position_ += stop;
    if (stop == rest) continue;
    const char c = begin[stop];
    if (c == kCtrlZ) {
      at_ctrl_z_ = true;
      break;
    }
    ++position_;
    if (c == '\n') break;
    // A CR ends the line before an LF; a lone one is part of the line.
    const int next_code = Fill();
    if (next_code != kDosOk) return next_code;
    if (position_ < read_size_ && read_[position_] == '\n') {
      ++position_;
      break;
    }
    keep(&c, 1);
  }
  return kDosOk;
}

int TextFile::Write(std::string_view text) {
  if (!file_.IsOpen()) return kDosFileNotOpen;
  if (!writing_) return kDosFileNotOpenForOutput;
  buffer_.insert(buffer_.end(), text.begin(), text.end());
  if (buffer_.size() >= kTextBufferSize) return Flush();
  return kDosOk;
}

int TextFile::WriteLine(std::string_view text) {
  const int code = Write(text);
  return code != kDosOk ? code : Write("\r\n");
}

int TextFile::Flush() {
  if (!file_.IsOpen()) return kDosFileNotOpen;
  if (!writing_ || buffer_.empty()) return kDosOk;
  const int code = file_.Write(buffer_.data(), buffer_.size());
  buffer_.clear();
  return code;
}

int TextFile::Close() {
  if (!file_.IsOpen()) return kDosOk;
  const int flush_code = writing_ ? Flush() : kDosOk;
  const int close_code = file_.Close();
  Forget();
  return flush_code != kDosOk ? flush_code : close_code;
}

TextFile::~TextFile() { (void)Close(); }  // a destructor has no one to tell; writers close and check first
