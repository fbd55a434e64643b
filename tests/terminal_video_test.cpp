// Direct writes into the local screen memory, boxes and the one-line scroll.
#include <gtest/gtest.h>

#include <vector>

#include "localscreen/direct_video.h"
#include "platform/console/colours.h"
#include "platform/console/screen.h"
#include "support/terminal_wire.h"

namespace {

class DirectVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenReset();
    SetScreenBlockLimitForTests(-1);
    for (int row = 1; row <= kScreenRows; ++row) {
      WriteAttrText(1, row, static_cast<std::uint8_t>(row), std::string(80, static_cast<char>('A' + row - 1)));
    }
  }
  void TearDown() override { SetScreenBlockLimitForTests(-1); }
};

TEST_F(DirectVideoTest, ScrollRegionMovesRowsUpAndBlanksTheBottomKeepingItsColours) {
  ScreenGotoXY(7, 9);
  ScrollRegion(1, 1, 80, 23);
  EXPECT_EQ(ScreenRowText(1), std::string(80, 'B'));
  EXPECT_EQ(ScreenAttrAt(1, 1), 2);
  EXPECT_EQ(ScreenRowText(22), std::string(80, 'W'));
  EXPECT_EQ(ScreenRowText(23), std::string(80, ' '));
  EXPECT_EQ(ScreenAttrAt(80, 23), 23);
  EXPECT_EQ(ScreenRowText(24), std::string(80, 'X'));
  EXPECT_EQ(ScreenRowText(25), std::string(80, 'Y'));
  EXPECT_EQ(ScreenWhereX(), 7);
  EXPECT_EQ(ScreenWhereY(), 9);
}

// Scrolls only renumber the rows until the memory is looked at: the screen
// reads the same whether it is looked at after every step or only at the
// end, through scrolls of the text area, of the whole screen at the bottom
// row, of other regions and direct writes between them.
TEST_F(DirectVideoTest, ScrolledRowsReadTheSameLookedAtAfterEveryStepOrAtTheEnd) {
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!#$%&()*+,-./:;<=>?@[]^_{|}~";
  const auto run_steps = [&](bool look_every_step) {
    SetUp();
    std::string looked;
    for (int step = 0; step < 600; ++step) {
      const int kind = step * 7 % 11;
      ScreenSetTextAttr(static_cast<std::uint8_t>(step));
      switch (kind) {
        case 0: case 1: ScrollRegion(1, 1, 80, 23); break;
        case 2: ScreenGotoXY(1 + step % 80, 22 + step % 4); break;
        case 3: ScreenWriteRun(std::string_view(text).substr(step % 20, step % 85)); break;
        case 4: ScreenWriteChar('\n'); break;  // at row 25 the whole screen scrolls
        case 5: ScreenClearToEol(); break;
        case 6: WriteAttrText(1 + step % 70, 24 + step % 2, 0x70, "status"); break;
        case 7: ScrollRegion(1, 3 + step % 5, 80, 9 + step % 17); break;
        case 8: ScrollRegion(1, 12, 80, 12); break;
        case 9: ScrollRegion(5, 2, 60, 20); break;
        default: ScreenWriteChar('\r'); break;
      }
      if (look_every_step) looked = std::string(reinterpret_cast<const char*>(VideoBase()), kScreenBytes);
    }
    const std::string cells(reinterpret_cast<const char*>(VideoBase()), kScreenBytes);
    if (look_every_step) {
      EXPECT_EQ(looked, cells);
    }
    return cells + std::to_string(ScreenWhereX()) + "," + std::to_string(ScreenWhereY());
  };
  EXPECT_EQ(run_steps(false), run_steps(true));
}

// Blanking is stored several cells at a time: from every column the rest
// of the row becomes spaces in the text attribute, nothing before it or
// on the next row changes.
TEST_F(DirectVideoTest, ClearToEndOfRowFromEveryColumn) {
  for (int column = 1; column <= kScreenColumns; ++column) {
    SCOPED_TRACE("column " + std::to_string(column));
    SetUp();
    ScreenSetTextAttr(0x5B);
    ScreenGotoXY(column, 7);
    ScreenClearToEol();
    const std::string row = ScreenRowText(7);
    EXPECT_EQ(row, std::string(static_cast<std::size_t>(column - 1), 'G') +
                       std::string(static_cast<std::size_t>(kScreenColumns - column + 1), ' '));
    if (column > 1) {
      EXPECT_EQ(ScreenAttrAt(column - 1, 7), 7);
    }
    EXPECT_EQ(ScreenAttrAt(column, 7), 0x5B);
    EXPECT_EQ(ScreenAttrAt(kScreenColumns, 7), 0x5B);
    EXPECT_EQ(ScreenRowText(8), std::string(80, 'H'));
    EXPECT_EQ(ScreenAttrAt(1, 8), 8);
    EXPECT_EQ(ScreenWhereX(), column);
  }
}

TEST_F(DirectVideoTest, WithoutMemoryForTheBufferOnlyTheBottomRowIsBlanked) {
  SetScreenBlockLimitForTests(100);
  ScrollRegion(1, 1, 80, 23);
  EXPECT_EQ(ScreenRowText(1), std::string(80, 'A'));
  EXPECT_EQ(ScreenRowText(22), std::string(80, 'V'));
  EXPECT_EQ(ScreenRowText(23), std::string(80, ' '));
  MoveScreenBlock(1, 2, 80, 3, 1, 1);
  EXPECT_EQ(ScreenRowText(1), std::string(80, 'A'));
}

TEST_F(DirectVideoTest, MoveScreenBlockHandlesOverlap) {
  MoveScreenBlock(1, 1, 10, 3, 3, 2);
  EXPECT_EQ(ScreenRowText(2).substr(0, 12), "BBAAAAAAAAAA");
  EXPECT_EQ(ScreenRowText(4).substr(0, 13), "DDCCCCCCCCCCD");
  EXPECT_EQ(ScreenAttrAt(3, 4), 3);
}

TEST_F(DirectVideoTest, WritesWithAndWithoutAttribute) {
  WriteAttrText(5, 2, 0x4F, "");
  EXPECT_EQ(ScreenRowText(2), std::string(80, 'B'));
  EXPECT_EQ(ScreenAttrAt(5, 2), 2);

  WriteAttrText(79, 2, 0x4F, "xyz");  // runs on into the next row
  EXPECT_EQ(ScreenRowText(2).substr(78), "xy");
  EXPECT_EQ(ScreenRowText(3)[0], 'z');
  EXPECT_EQ(ScreenAttrAt(1, 3), 0x4F);

  WriteTextOnly(1, 4, "hi");
  EXPECT_EQ(ScreenRowText(4).substr(0, 3), "hiD");
  EXPECT_EQ(ScreenAttrAt(1, 4), 4);
}

// Runs are stored sixteen, eight or four cells at a time: every length
// (past one, two and three rows too) and start column, characters and
// attributes with their top bits set, give the cells of one character at a
// time, and a text-only write keeps every cell's attribute.
TEST_F(DirectVideoTest, RunsStoreWhatOneCharacterAtATimeStores) {
  std::string text;
  for (int n = 0; n < 260; ++n) text += static_cast<char>(n % 3 == 0 ? 0xFF - n % 90 : n % 3 == 1 ? 0x80 + n % 90 : 'a' + n % 26);
  const std::string_view all(text);
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 40; ++length) lengths.push_back(length);
  for (std::size_t length : {47, 63, 64, 65, 79, 80, 81, 95, 160, 161, 170}) lengths.push_back(length);
  for (std::size_t length : lengths) {
    for (int column : {1, 2, 3, 5, 70, 75, 77, 78, 79, 80}) {
      SCOPED_TRACE("length " + std::to_string(length) + ", column " + std::to_string(column));
      const std::string_view run = all.substr(static_cast<std::size_t>(column), length);
      std::string one_by_one;
      for (bool runs : {false, true}) {
        ScreenReset();
        ScreenSetTextAttr(0x9E);
        ScreenGotoXY(column, 25);  // the wrap at the bottom row scrolls the screen
        if (runs) {
          ScreenWriteRun(run);
        } else {
          for (char c : run) ScreenWriteChar(static_cast<std::uint8_t>(c));
        }
        const std::string cells(reinterpret_cast<const char*>(VideoBase()), kScreenBytes);
        const std::string cursor = std::to_string(ScreenWhereX()) + "," + std::to_string(ScreenWhereY());
        if (!runs) {
          one_by_one = cells + cursor;
        } else {
          EXPECT_EQ(cells + cursor, one_by_one);
        }
      }
      if (run.size() > 81) continue;
      SetUp();
      WriteTextOnly(column, 24, run);
      for (std::size_t n = 0; n < run.size(); ++n) {
        const int at = column + static_cast<int>(n);
        const int row = at > 80 ? 25 : 24;
        const int cell_column = at > 80 ? at - 80 : at;
        EXPECT_EQ(ScreenRowText(row)[static_cast<std::size_t>(cell_column - 1)], run[n]);
        EXPECT_EQ(ScreenAttrAt(cell_column, row), row);
      }
    }
  }
}

TEST_F(DirectVideoTest, WritesBeyondTheScreenMemoryAreDropped) {
  WriteAttrText(79, 25, 0x4F, "abcdef");
  EXPECT_EQ(ScreenRowText(25).substr(78), "ab");
  WriteAttrText(1, 0, 0x4F, "abc");
  EXPECT_EQ(ScreenRowText(1), std::string(80, 'A'));
  FillBox(1, 24, 80, 27, 0, 7);
  EXPECT_EQ(ScreenRowText(25), std::string(80, ' '));
}

TEST_F(DirectVideoTest, FillBoxAndHelpers) {
  FillBox(70, 5, 90, 6, 0, 7);  // the right edge is cut at column 80
  EXPECT_EQ(ScreenRowText(5), std::string(69, 'E') + std::string(11, ' '));
  EXPECT_EQ(ScreenAttrAt(80, 6), 0x70);
  EXPECT_EQ(ScreenAttrAt(69, 6), 6);
  EXPECT_EQ(ScreenRowText(7), std::string(80, 'G'));
  FillBox(1, 9, 80, 8, 0, 7);  // bottom above top: nothing
  EXPECT_EQ(ScreenRowText(8), std::string(80, 'H'));
  EXPECT_EQ(TextAttribute(14, 1), 0x1E);
  EXPECT_EQ(RowOfChars(3, '-'), "---");
  EXPECT_EQ(RowOfChars(0, '-'), "");
  EXPECT_EQ(ScreenOffset(2, 3), 164);
}

}  // namespace
