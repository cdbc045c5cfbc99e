/*
 * Drives the editor through a notation in which a bar marks the cursor, so a case states its
 * before and after as plain strings. at() reads the notation and shown() writes it, which lets one
 * comparison check both text and cursor. The history tests also follow the browsing flag from step
 * to step.
 */
#include "tui/input/input.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/utf8.h"

namespace tui::input {
namespace {

// "ab|c": the text "abc" with the cursor before "c".
PromptInput at(std::string_view marked) {
  PromptInput in;
  // The marked text must contain a bar; without one find gives npos and the erase below throws.
  const size_t bar = marked.find('|');
  std::string text(marked);
  text.erase(bar, 1);
  set_text(in, text);
  // The bar's offset is in bytes but the cursor counts characters, so the part before it is
  // decoded: "가|" has three bytes there and gives cursor 1.
  in.cursor = utf8::decode_all(marked.substr(0, bar)).size();
  return in;
}

std::string shown(const PromptInput& in) {
  std::vector<char32_t> chars = in.chars;
  // The bar goes in by character position before encoding, so it cannot split a multi-byte
  // character.
  chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(in.cursor), U'|');
  return utf8::encode_all(chars);
}

TEST(PromptEditor, EditingAndMoving) {
  using Op = std::function<void(PromptInput&)>;
  struct Case {
    const char* name;
    const char* before;
    // A std::function holds both the plain editor functions and the lambda that supplies insert
    // with its character.
    Op op;
    const char* after;
  };
  const Case cases[] = {
      {"insert", "가|나", [](PromptInput& in) { insert(in, U'😀'); }, "가😀|나"},
      {"backspace", "가나|", backspace, "가|"},
      {"backspace at 0", "|ab", backspace, "|ab"},
      {"delete", "a|b", delete_forward, "a|"},
      {"delete at the end", "ab|", delete_forward, "ab|"},
      {"left at 0", "|ab", left, "|ab"},
      {"right at the end", "ab|", right, "ab|"},
      {"right over a wide character", "|漢字", right, "漢|字"},
      {"line start", "ab\ncd|e", line_start, "ab\n|cde"},
      {"line end", "a|b\ncd", line_end, "ab|\ncd"},
      {"line up keeps the column", "abcd\nxy|z", line_up, "ab|cd\nxyz"},
      {"line up onto a shorter line", "ab\nxyzuvw|", line_up, "ab|\nxyzuvw"},
      {"line up on the first line", "a|b\nc", line_up, "a|b\nc"},
      {"line down", "a|bc\nxyz", line_down, "abc\nx|yz"},
      {"line down onto a shorter line", "abc|d\nx\ny", line_down, "abcd\nx|\ny"},
      {"line down on the last line", "a\nb|c", line_down, "a\nb|c"},
      {"kill to line start", "ab\ncd|ef", kill_to_line_start, "ab\n|ef"},
      {"kill to line start at a line start", "ab\n|cd", kill_to_line_start, "ab\n|cd"},
      {"kill to line end", "a|bc\nd", kill_to_line_end, "a|\nd"},
      {"kill to line end keeps the line feed", "ab|\ncd", kill_to_line_end, "ab|\ncd"},
      {"kill word: blanks then the word", "first second  |", kill_word_back, "first |"},
      {"kill word mid-line", "one two|three", kill_word_back, "one |three"},
      {"kill word stops at a line feed", "a\nbc d|", kill_word_back, "a\nbc |"},
      {"kill word just after a line feed", "ab\n|cd", kill_word_back, "ab\n|cd"},
      {"kill word of blanks after a line feed", "ab\n  |", kill_word_back, "ab\n|"},
      {"kill word at 0", "|ab", kill_word_back, "|ab"},
  };
  for (const Case& c : cases) {
    // Each case starts from a new editor, so the order of the cases does not matter.
    PromptInput in = at(c.before);
    c.op(in);
    EXPECT_EQ(shown(in), c.after) << c.name;
  }
}

TEST(PromptEditor, FirstAndLastLine) {
  // A cursor just before the line feed still belongs to the line it ends; just after it, to the
  // next one.
  EXPECT_TRUE(on_first_line(at("ab|\ncd")));
  EXPECT_FALSE(on_first_line(at("ab\n|cd")));
  EXPECT_TRUE(on_last_line(at("ab\n|cd")));
  EXPECT_FALSE(on_last_line(at("a|b\ncd")));
}

TEST(PromptEditor, SetTextAndClear) {
  PromptInput in = at("x|y");
  // The flag is set by hand, with no history behind it, to show that set_text leaves it alone and
  // clear resets it.
  in.browsing_history = true;
  set_text(in, "한글 text");
  EXPECT_EQ(shown(in), "한글 text|");
  EXPECT_TRUE(in.browsing_history);  // setting a text is no end of browsing
  clear(in);
  EXPECT_EQ(shown(in), "|");
  EXPECT_FALSE(in.browsing_history);
}

TEST(PromptHistory, OnlyConsecutiveRepeatsMerge) {
  PromptInput in;
  // The second "A" follows its equal and is dropped; in the list below a "B" stands between the
  // two, so both stay.
  for (const char* t : {"A", "A", "B"}) push_history(in, t);
  EXPECT_EQ(in.history, (std::vector<std::string>{"A", "B"}));
  PromptInput other;
  for (const char* t : {"A", "B", "A"}) push_history(other, t);
  EXPECT_EQ(other.history, (std::vector<std::string>{"A", "B", "A"}));
}

TEST(PromptHistory, WalkingUpAndDown) {
  PromptInput in;
  history_prev(in);  // nothing to walk
  EXPECT_EQ(shown(in), "|");
  EXPECT_FALSE(in.browsing_history);

  for (const char* t : {"one", "two", "three"}) push_history(in, t);
  // This draft is lost at the first step up: walking past the newest entry later gives an empty
  // input, not "typing".
  set_text(in, "typing");
  const struct {
    void (*op)(PromptInput&);
    const char* want;
    bool browsing;
  } steps[] = {
      {history_prev, "three|", true}, {history_prev, "two|", true}, {history_next, "three|", true},
      {history_next, "|", false},     {history_next, "|", false},  // not browsing: nothing more
  };
  // The steps share one editor and each builds on the one before, so their order matters.
  for (const auto& s : steps) {
    s.op(in);
    EXPECT_EQ(shown(in), s.want);
    EXPECT_EQ(in.browsing_history, s.browsing) << s.want;
  }

  // Up at the oldest entry stays there; an edited entry is replaced.
  for (int i = 0; i < 4; ++i) history_prev(in);
  // Browsing had ended, so the four steps show "three", "two", "one" and "one" again.
  EXPECT_EQ(shown(in), "one|");
  // The edit changes only the input and leaves the history position at 0, so the next step down
  // shows entry 1 and "one!" is gone.
  insert(in, U'!');
  history_next(in);
  EXPECT_EQ(shown(in), "two|");
}

}  // namespace
}  // namespace tui::input
