#include "platform/dos/dos_error_text.h"

#include <map>

namespace {

const std::map<int, const char*>& ErrorTexts() {
  static const std::map<int, const char*> texts = {
      {kDosFileNotFound, "File not found"},
      {kDosPathNotFound, "Path not found"},
      {kDosTooManyOpenFiles, "Too many open files"},
      {kDosAccessDenied, "File access denied"},
      {kDosInvalidHandle, "Bad file handle"},
      {kDosBadAccessCode, "Bad file access code"},
      {kDosBadDrive, "Bad drive number"},
      {kDosCurrentDirectory, "Can't remove current dir"},
      {kDosNotSameDevice, "Can't rename across drives"},
      {kDosReadPastEof, "Disk read error, read past eof on Typed File"},
      {kDosDiskWriteError, "Disk write error"},
      {kDosFileNotAssigned, "File not assigned"},
      {kDosFileNotOpen, "File not open"},
      {kDosFileNotOpenForInput, "File not open for input"},
      {kDosFileNotOpenForOutput, "File not open for output"},
      {kDosBadNumericFormat, "Bad numeric format"},
      {kDosWriteProtected, "Disk is write-protected"},
      {kDosUnknownUnit, "Unknown diskette unit"},
      {kDosDriveNotReady, "Drive not ready"},
      {kDosUnknownCommand, "Unknown command"},
      {kDosCrcError, "CRC error in data"},
      {kDosBadRequestLength, "Bad drive request structure length"},
      {kDosSeekError, "Disk seek error"},
      {kDosUnknownMediaType, "Unknown diskette type"},
      {kDosSectorNotFound, "Sector not found"},
      {kDosPrinterOutOfPaper, "Printer out of paper"},
      {kDosWriteFault, "Device write fault"},
      {kDosReadFault, "Device read fault"},
      {kDosHardwareFailure, "Hardware failure"},
      {kRunDivisionByZero, "Division by zero"},
      {kRunRangeCheck, "Range check"},
      {kRunStackOverflow, "Stack overflow"},
      {kRunHeapOverflow, "Heap overflow (Not enough memory to run)"},
      {kRunBadPointer, "Bad pointer operation"},
      {kRunFloatOverflow, "Floating point overflow"},
      {kRunFloatUnderflow, "Floating point underflow"},
      {kRunBadFloatOperation, "Bad floating point operation"},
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
