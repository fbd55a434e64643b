// What the fuzz targets share: a scratch directory that is the door's
// current and program directory, fresh door state for every input, a caller
// on a real socket pair, and the failure of a property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace fuzz_support {

// Ends the run with a finding: libFuzzer keeps the input that got here.
[[noreturn]] void PropertyFailed(std::string_view what);
inline void Expect(bool holds, std::string_view what) {
  if (!holds) PropertyFailed(what);
}

// The scratch directory of this process (made on first use, removed at
// exit), with "/" at the end. It is the current directory from then on.
const std::string& ScratchDir();
// Empties the scratch directory.
void ClearScratch();
void WriteScratchFile(const std::string& name, std::string_view bytes);

// Door state as a fresh program has it: no program end pending, an empty
// session record, a blank screen, a clock that stands still, no status
// line, Snoop on, the start colour, local mode.
void ResetDoor();

// Runs a piece of the door; true when it returned, false when it ended the
// program (Halt or a run-time error).
bool RunsToTheEnd(const std::function<void()>& body);

// A drop-file converter's refusal: the door's own exit code for a missing
// DORINFO1.DEF or EXITINFO.BBS, and a reason.
void ExpectDropFileRefusal(int exit_code, std::string_view what);
// The door's own reader on a DORINFO1.DEF and EXITINFO.BBS made for it (in
// the emptied scratch directory): it takes them without ending the program
// and finds the caller's name.
void ExpectDoorReadsDropFiles(std::string_view dorinfo, std::string_view exitinfo);

// The caller on the other end of a socket pair, as FOSSIL=fd:N hands it to
// the door: typed bytes wait on the line, and what the door sends is read
// and thrown away.
class Caller {
 public:
  Caller();
  ~Caller();
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;
  // Puts the bytes on the line at once (they wait in the socket).
  void Type(std::string_view bytes);
  // Reads and drops what has reached the caller so far.
  void Discard();

 private:
  int door_fd_ = -1;
  int caller_fd_ = -1;
};

}  // namespace fuzz_support
