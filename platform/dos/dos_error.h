// The DOS error codes the file services return (0 = success) and the
// run-time error numbers an error report can name; DosErrorText gives
// their texts.
#pragma once

enum DosError : int {
  kDosOk = 0,
  // DOS errors
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosBadAccessCode = 12,
  kDosBadDrive = 15,
  kDosCurrentDirectory = 16,  // the current directory cannot be removed
  kDosNotSameDevice = 17,
  kDosFileExists = 80,
  // I/O errors
  kDosReadPastEof = 100,
  kDosDiskWriteError = 101,
  kDosFileNotAssigned = 102,
  kDosFileNotOpen = 103,
  kDosFileNotOpenForInput = 104,
  kDosFileNotOpenForOutput = 105,
  kDosBadNumericFormat = 106,
  // critical errors
  kDosWriteProtected = 150,
  kDosUnknownUnit = 151,
  kDosDriveNotReady = 152,
  kDosUnknownCommand = 153,
  kDosCrcError = 154,
  kDosBadRequestLength = 155,
  kDosSeekError = 156,
  kDosUnknownMediaType = 157,
  kDosSectorNotFound = 158,
  kDosPrinterOutOfPaper = 159,
  kDosWriteFault = 160,
  kDosReadFault = 161,
  kDosHardwareFailure = 162,
  // fatal run-time errors
  kRunDivisionByZero = 200,
  kRunRangeCheck = 201,
  kRunStackOverflow = 202,
  kRunHeapOverflow = 203,
  kRunBadPointer = 204,
  kRunFloatOverflow = 205,
  kRunFloatUnderflow = 206,
  kRunBadFloatOperation = 207,
};
