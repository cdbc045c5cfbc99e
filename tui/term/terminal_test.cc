/*
 * Runs Terminal against an in-memory backend and checks both what the screen shows and how many
 * cells were sent to get there. Reading the count also zeroes it, so each check covers only the
 * draws since the previous reading.
 */
#include "tui/term/terminal.h"

#include <gtest/gtest.h>

#include "tui/term/test_backend.h"

namespace tui::term {
namespace {

using Rows = std::vector<std::string>;

TEST(Terminal, WritesOnlyWhatChangedBetweenFrames) {
  TestBackend backend(8, 2);
  auto term = Terminal::create(backend);
  ASSERT_TRUE(term);
  const auto draw = [&](std::string_view top, std::string_view bottom) {
    ASSERT_TRUE(term->draw([&](Frame& f) {
      f.buffer().set_string(0, 0, top, {});
      f.buffer().set_string(0, 1, bottom, {});
    }));
  };
  draw("status", "한글 ok");
  EXPECT_EQ(backend.rows(), (Rows{"status  ", "한글 ok "}));
  // Six cells for "status" and four for 한, 글, 'o' and 'k'. A wide character is one update, and the
  // blank between the words already matches the empty screen.
  EXPECT_EQ(backend.take_cells_written(), 10u);  // a blank screen needs only the text

  draw("status", "한글 ok");
  EXPECT_EQ(backend.take_cells_written(), 0u);

  draw("statue", "한 ok");
  EXPECT_EQ(backend.rows(), (Rows{"statue  ", "한 ok   "}));
  // Columns 2 to 6 of the lower row change: blank, 'o', 'k' and two blanks over the old text. With
  // the 'e' above, that makes six.
  EXPECT_EQ(backend.take_cells_written(), 6u);  // 'e', and "글 ok" moved left by two columns
}

TEST(Terminal, CursorIsShownWhereTheFrameSetsItAndHiddenOtherwise) {
  TestBackend backend(4, 2);
  auto term = Terminal::create(backend);
  ASSERT_TRUE(term);
  ASSERT_TRUE(term->draw([](Frame& f) { f.set_cursor({2, 1}); }));
  EXPECT_TRUE(backend.cursor_visible());
  EXPECT_EQ(backend.cursor(), (Position{2, 1}));
  // This frame sets no cursor, so the one shown by the frame before has to be hidden.
  ASSERT_TRUE(term->draw([](Frame&) {}));
  EXPECT_FALSE(backend.cursor_visible());
}

TEST(Terminal, AResizedWindowIsClearedAndDrawnWhole) {
  TestBackend backend(4, 1);
  auto term = Terminal::create(backend);
  ASSERT_TRUE(term);
  const auto fill = [](Frame& f) {
    const Rect a = f.area();
    for (uint16_t y = a.top(); y < a.bottom(); ++y)
      f.buffer().set_string(0, y, std::string(a.width, '#'), {});
  };
  ASSERT_TRUE(term->draw(fill));
  // Drops the four cells of the first frame from the count.
  backend.take_cells_written();
  backend.resize(6, 2);
  ASSERT_TRUE(term->draw(fill));
  EXPECT_EQ(term->area(), (Rect{0, 0, 6, 2}));
  // Creating the terminal clears nothing, so the single clear comes from the resize.
  EXPECT_EQ(backend.clears(), 1u);
  EXPECT_EQ(backend.rows(), (Rows{"######", "######"}));
  // All 6 x 2 cells are sent, including those that held '#' before the resize.
  EXPECT_EQ(backend.take_cells_written(), 12u);
}

TEST(Terminal, ClearMakesTheNextFrameWholeAgain) {
  TestBackend backend(3, 1);
  auto term = Terminal::create(backend);
  ASSERT_TRUE(term);
  const auto draw = [](Frame& f) { f.buffer().set_string(0, 0, "abc", {}); };
  ASSERT_TRUE(term->draw(draw));
  ASSERT_TRUE(term->clear());
  EXPECT_EQ(backend.rows(), Rows{"   "});
  backend.take_cells_written();
  ASSERT_TRUE(term->draw(draw));
  EXPECT_EQ(backend.rows(), Rows{"abc"});
  // The text is the same as before, yet all three cells are sent because the clear also blanked
  // the frame compared with.
  EXPECT_EQ(backend.take_cells_written(), 3u);
}

}  // namespace
}  // namespace tui::term
