// The sysop's status line: its pages, placeholders and the 50-character
// rule, switching it off and on, and keeping the text above it.
#include <gtest/gtest.h>

#include "localscreen/direct_video.h"
#include "support/terminal_wire.h"
#include "terminal/status_line.h"

namespace {

// Every test starts from the same caller and from DoorFixture's clock at 14:30:15, so the expected
// rows can be written out as whole strings.
class StatusLineTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    ResetTerminalState();
    CallerInfo.LocalMode = true;
    CallerInfo.UserName = "JAN JANSEN";
    CallerInfo.Location = "UTRECHT";
    CallerInfo.BaudText = "38400 BAUD";
    CallerInfo.NodeText = "01";
    CallerInfo.ProgramName = "Quendral";
    CallerInfo.BbsName = "DE VORN BBS";
    CallerInfo.SysopName = "PIET PUK";
    CallerInfo.SecurityLevel = 100;
    CallerInfo.TimeLeft = 45;
    CallerInfo.AnsiGraphics = true;
    CallerInfo.StartDate = "12-20-26";
    CallerInfo.StartTime = "14:29:58";
    CallerInfo.FlagsA = "X-------";
    // Name and location are worked into the templates here, so a test that changes them must build
    // again. Placeholders such as ~B and ~R are filled in at expansion and need no rebuild.
    BuildStatusTemplates();
    // Comes after ResetTerminalState, which leaves the line off.
    StatusLineShown = true;
  }
  // Row 24 or 25 as drawn, from column 2 on.
  std::string Drawn(int row) { return ScreenRowText(row).substr(1); }
};

TEST_F(StatusLineTest, PlaceholdersExpand) {
  // Values are padded to a fixed width, so "~R" gives "45 Min  " and "~S" gives "100  ". A tilde
  // without a known capital letter becomes "?" and what follows is read afresh: in "~~R" the
  // second tilde still starts a placeholder.
  const std::pair<std::string, std::string> cases[] = {
      {"~B|", "38400 Bps |"},  {"~R|", "45 Min  |"}, {"~S|", "100  |"},  {"~A|", "[ANSI]|"},
      {"~C|", "14:30|"},       {"~X|", "?X|"},        {"a~", "a?"},       {"~~R", "?45 Min  "},
      {"~b", "?b"},
  };
  for (const auto& [text, expanded] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ExpandStatusTemplate(text), expanded);
  }
  CallerInfo.AnsiGraphics = false;
  // The level is shown as an unsigned 16-bit number, so -1 reads 65535, while the time left keeps
  // its sign.
  CallerInfo.SecurityLevel = -1;
  CallerInfo.TimeLeft = -3;
  CallerInfo.BaudText = "Local";
  EXPECT_EQ(ExpandStatusTemplate("~A|~S|~R|~B|"), "      |65535|-3 Min  |Local Bps |");
  // The result is cut at 78 characters: after 76 dots only two of the value's characters fit.
  EXPECT_EQ(ExpandStatusTemplate(std::string(76, '.') + "~B"), std::string(76, '.') + "Lo");
}

TEST_F(StatusLineTest, ATildeInsideAValueIsShownAsAQuestionMark) {
  // A second expansion would put the time left here. The tilde turns into "?" instead, and the
  // field still fills its ten characters.
  CallerInfo.BaudText = "~R";
  EXPECT_EQ(ExpandStatusTemplate("~B"), "?r Bps    ");
}

TEST_F(StatusLineTest, PageOneLayout) {
  UpdateStatusLine();
  std::string row24 = ScreenRowText(24);
  EXPECT_EQ(row24.substr(0, 41), " Jan Jansen of Utrecht at 38400 Bps      ");
  EXPECT_EQ(row24.find("[Line 01]"), 69u);  // column 70
  EXPECT_EQ(Drawn(25), "Security: 100    Time : 45 Min       [ANSI]" + std::string(26, ' ') + "Quendral  ");
  // The bar's colour must cover the blank cells too, over the full width of both rows.
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(ScreenAttrAt(column, 24), 0x70);
    EXPECT_EQ(ScreenAttrAt(column, 25), 0x70);
  }
}

TEST_F(StatusLineTest, NameAndLocationOverFiftyLeaveNoSpaces) {
  CallerInfo.UserName = std::string(30, 'a');
  CallerInfo.Location = std::string(21, 'b');
  BuildStatusTemplates();
  EXPECT_NE(StatusTemplates24[1].Str().find(" at ~B[Line 01]"), std::string::npos);
  CallerInfo.Location = std::string(20, 'b');
  BuildStatusTemplates();
  EXPECT_NE(StatusTemplates24[1].Str().find(" at ~B[Line 01]"), std::string::npos);
  CallerInfo.Location = std::string(19, 'b');
  BuildStatusTemplates();
  EXPECT_NE(StatusTemplates24[1].Str().find(" at ~B [Line 01]"), std::string::npos);
}

TEST_F(StatusLineTest, PagesTwoThreeAndFour) {
  SelectStatusPage(2);
  EXPECT_EQ(Drawn(24).substr(0, 23), "BBS Name:   De Vorn Bbs");
  EXPECT_EQ(Drawn(25).substr(0, 20), "Sysop Name: Piet Puk");

  SelectStatusPage(3);
  // The start time loses its seconds without rounding: 14:29:58 shows as 14:29.
  EXPECT_EQ(Drawn(24).substr(0, 76), "Program started on: 12-20-26 at 14:29   Current Time : 14:30   45 Min   Left");
  EXPECT_EQ(Drawn(25).substr(0, 53), "Flags:  A:[X-------]  B:[]  C:[]  D:[]   [Snoop ON]  ");

  // Page 4 is an empty bar: the line stays on and keeps its colour, unlike page 10.
  SelectStatusPage(4);
  EXPECT_EQ(ScreenRowText(24), std::string(80, ' '));
  EXPECT_EQ(ScreenRowText(25), std::string(80, ' '));
  EXPECT_EQ(ScreenAttrAt(40, 25), 0x70);
}

TEST_F(StatusLineTest, PageTenSwitchesTheLineOffAndAnotherPageOnAgain) {
  // A colour other than the bar's shows that switching off clears both rows in the current text
  // colour.
  ScreenSetTextAttr(0x1F);
  ScreenGotoXY(12, 7);
  SelectStatusPage(10);
  EXPECT_FALSE(StatusLineShown);
  EXPECT_EQ(ScreenRowText(24), std::string(80, ' '));
  EXPECT_EQ(ScreenAttrAt(1, 24), 0x1F);
  EXPECT_EQ(ScreenAttrAt(80, 25), 0x1F);
  EXPECT_EQ(ScreenWhereX(), 12);
  EXPECT_EQ(ScreenWhereY(), 7);

  SelectStatusPage(2);
  EXPECT_TRUE(StatusLineShown);
  EXPECT_EQ(StatusPage, 2);
  EXPECT_EQ(ScreenAttrAt(1, 24), 0x70);
}

TEST_F(StatusLineTest, RedrawLeavesTheCursorAboveTheLine) {
  ScreenGotoXY(33, 10);
  UpdateStatusLine();
  EXPECT_EQ(ScreenWhereX(), 33);
  EXPECT_EQ(ScreenWhereY(), 10);

  // With the cursor on the line itself, the text moves up one row, from 23 to 22, and the cursor
  // goes to row 23 in its old column.
  WriteAttrText(1, 23, 0x07, "bottom text");
  ScreenGotoXY(9, 25);
  UpdateStatusLine();
  EXPECT_EQ(ScreenWhereX(), 9);
  EXPECT_EQ(ScreenWhereY(), 23);
  EXPECT_EQ(ScreenRowText(22).substr(0, 11), "bottom text");
}

TEST_F(StatusLineTest, KeepAboveStatusLineScrollsTheTextArea) {
  // Each row carries its own number, so the checks can tell which rows moved.
  for (int row = 1; row <= 25; ++row) WriteAttrText(1, row, 0x07, "row " + std::to_string(row));
  ScreenGotoXY(9, 23);
  KeepAboveStatusLine();
  EXPECT_EQ(ScreenRowText(1).substr(0, 5), "row 1");
  // Row 23 is the last text row and caused no scroll; row 24 does. Rows 1 to 23 move up by one,
  // row 23 is blanked and row 24 stays.
  ScreenGotoXY(9, 24);
  KeepAboveStatusLine();
  EXPECT_EQ(ScreenRowText(1).substr(0, 5), "row 2");
  EXPECT_EQ(ScreenRowText(22).substr(0, 6), "row 23");
  EXPECT_EQ(ScreenRowText(23).substr(0, 6), "      ");
  EXPECT_EQ(ScreenRowText(24).substr(0, 6), "row 24");
  EXPECT_EQ(ScreenWhereX(), 9);
  EXPECT_EQ(ScreenWhereY(), 23);
}

}  // namespace
