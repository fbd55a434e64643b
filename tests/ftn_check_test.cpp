// The FidoNet check the netmail tests rely on: it must refuse what a tosser
// would not pack as described, not only pass what it does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/ftn_check.h"
#include "support/test_support.h"

namespace {

using testing_support::FtnExpectation;
using testing_support::RunFtnCheck;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

void PutField(std::string& bytes, std::size_t offset, std::size_t size, const std::string& text) {
  // At most size - 1 characters are copied, so the last byte of the field keeps the zero it was
  // filled with. The date is the tight case: 19 characters in a field of 20. As many bytes go out
  // as come in, so later offsets do not shift.
  bytes.replace(offset, std::min(text.size(), size - 1), text.substr(0, size - 1));
}

void PutWord(std::string& bytes, std::size_t offset, std::uint16_t value) {
  // The low byte comes first: 280 is 0x0118 and is stored as 18h, 01h.
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

// A stored message 2:280/1 -> 2:280/5 with the given attribute word.
std::string Message(std::uint16_t attribute) {
  // The header is 190 zero bytes, so words not set below read as 0.
  std::string bytes(190, '\0');
  PutField(bytes, 0, 36, "Door");
  PutField(bytes, 36, 36, "Karel Dekker");
  PutField(bytes, 72, 72, "Nieuwe donateur");
  PutField(bytes, 144, 20, "21 Dec 26  01:00:00");
  PutWord(bytes, 166, 5);    // destination node
  PutWord(bytes, 168, 1);    // origin node
  PutWord(bytes, 172, 280);  // origin net
  PutWord(bytes, 174, 280);  // destination net
  PutWord(bytes, 176, 2);    // destination zone
  PutWord(bytes, 178, 2);    // origin zone
  PutWord(bytes, 186, attribute);
  // The INTL line names the destination before the origin. The closing zero is added as a string
  // of length 1, because the one that ends a literal would not be copied.
  return bytes + "\x01INTL 2:280/5 2:280/1\rHallo\r" + std::string(1, '\0');
}

TEST(FtnCheck, PassesAGoodMessageAndRefusesWhatATosserWouldNotPackAsExpected) {
  const FtnExpectation expected{"Door", "Karel Dekker", "Nieuwe donateur", "2:280/1", "2:280/5", "0x0181"};
  struct Case {
    const char* what;
    std::string bytes;
    FtnExpectation expect;
    int exit_code;
    const char* output_has;
  };
  // Each variant differs from the good expectation in one field, so the message in the output must
  // name that field.
  FtnExpectation other_subject = expected;
  other_subject.subject = "Iets anders";
  FtnExpectation other_dest = expected;
  other_dest.dest = "2:280/6";
  // In the "already sent" row the expected attribute changes along with the message, so the
  // refusal cannot come from a mismatch there.
  const Case cases[] = {
      {"a good message", Message(0x0181), expected, 0, "ftn_check: OK"},
      {"another subject expected", Message(0x0181), other_subject, 1, "subject is 'Nieuwe donateur'"},
      {"another destination expected", Message(0x0181), other_dest, 1, "dest is 2:280/5"},
      {"already sent", Message(0x0189), {expected.from, expected.to, expected.subject, expected.orig, expected.dest,
                                         "0x0189"},
       1, "crashmail did not export the message"},
      {"a header cut short", Message(0x0181).substr(0, 100), expected, 1, "shorter than the 190-byte header"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    TempDir dir;
    WriteFileBytes(dir.path() / "2.msg", item.bytes);
    const auto run = RunFtnCheck((dir.path() / "2.msg").string(), item.expect);
    // Code 2 is neither of the verdicts in the table, 0 for passed and 1 for refused, so it stops
    // the test instead of counting as a refusal.
    ASSERT_NE(run.exit_code, 2) << run.output;
    EXPECT_EQ(run.exit_code, item.exit_code) << run.output;
    // The text is checked as well, so a refusal for some other reason does not pass.
    EXPECT_NE(run.output.find(item.output_has), std::string::npos) << run.output;
  }
}

}  // namespace
