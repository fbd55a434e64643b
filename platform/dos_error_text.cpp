#include "platform/dos_error_text.h"

#include <map>

namespace {

const std::map<int, const char*>& ErrorTexts() {
  static const std::map<int, const char*> texts = {
      {2, "File not found"},
      {3, "Path not found"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {6, "Bad file handle"},
      {12, "Bad file access code"},
      {15, "Bad drive number"},
      {16, "Can't remove current dir"},
      {17, "Can't rename across drives"},
      {100, "Disk read error, read past eof on Typed File"},
      {101, "Disk write error"},
      {102, "File not assigned"},
      {103, "File not open"},
      {104, "File not open for input"},
      {105, "File not open for output"},
      {106, "Bad numeric format"},
      {150, "Disk is write-protected"},
      {151, "Unknown diskette unit"},
      {152, "Drive not ready"},
      {153, "Unknown command"},
      {154, "CRC error in data"},
      {155, "Bad drive request structure length"},
      {156, "Disk seek error"},
      {157, "Unknown diskette type"},
      {158, "Sector not found"},
      {159, "Printer out of paper"},
      {160, "Device write fault"},
      {161, "Device read fault"},
      {162, "Hardware failure"},
      {200, "Division by zero"},
      {201, "Range check"},
      {202, "Stack overflow"},
      {203, "Heap overflow (Not enough memory to run)"},
      {204, "Bad pointer operation"},
      {205, "Floating point overflow"},
      {206, "Floating point underflow"},
      {207, "Bad floating point operation"},
  };
  return texts;
}

const char* ClassPrefix(int number) {
  if (number >= 1 && number <= 99) return "DOS ERROR : ";
  if (number >= 100 && number <= 149) return "I/O ERROR : ";
  if (number >= 150 && number <= 199) return "CRITICAL ERROR : ";
  if (number >= 200 && number <= 249) return "FATAL ERROR : ";
  return "UNKNOWN ERROR : ";
}

}  // namespace

std::string DosErrorText(int number) {
  std::string text = ClassPrefix(number);
  auto found = ErrorTexts().find(number);
  text += found != ErrorTexts().end() ? found->second : std::to_string(number);
  return text;
}
