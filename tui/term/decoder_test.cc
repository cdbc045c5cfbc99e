/*
 * Feeds byte strings to a Decoder and compares the events, written out by describe, with the
 * expected names. The table covers whole inputs; the later tests cover what depends on timing:
 * input cut between reads, overlong sequences, pauses and an awaited cursor answer. Calling
 * next_after_pause stands for the pause, so no test has to wait for real time.
 */
#include "tui/term/decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tui::term {
namespace {

using Names = std::vector<std::string>;

// Drains next() first, so only what it left unread is decoded as if the input had paused.
Names decode(std::string_view bytes, bool then_pause = true) {
  Decoder d;
  d.feed(bytes);
  Names out;
  while (auto e = d.next()) out.push_back(describe(*e));
  if (then_pause)
    while (auto e = d.next_after_pause()) out.push_back(describe(*e));
  return out;
}

TEST(Decoder, ByteSequences) {
  struct Case {
    std::string bytes;
    Names events;
  };
  const Case cases[] = {
      // Characters and control bytes.
      {"aZ", {"Char(a)", "Char(Z)"}},
      {"한\xf0\x9f\x98\x80", {"Char(한)", "Char(😀)"}},
      {"\r\t\x7f\x08", {"Enter", "Tab", "Backspace", "Backspace"}},
      {std::string("\x03\x04\n\x00", 4),
       {"Ctrl+Char(c)", "Ctrl+Char(d)", "Ctrl+Char(j)", "Ctrl+Char( )"}},
      {"\xff", {"Char(\xef\xbf\xbd)"}},  // an invalid byte is U+FFFD
      // CSI and SS3 keys, with the xterm modifier parameter.
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {"Up", "Down", "Right", "Left"}},
      {"\x1bOA\x1bOH\x1bOF\x1bOP\x1bOM", {"Up", "Home", "End", "F1", "Enter"}},
      {"\x1b[1;5A", {"Ctrl+Up"}},
      {"\x1b[1;3D", {"Alt+Left"}},
      {"\x1b[1;2C", {"Shift+Right"}},
      {"\x1b[1;8H", {"Ctrl+Alt+Shift+Home"}},
      {"\x1b[5~\x1b[6~\x1b[3~\x1b[2~", {"PageUp", "PageDown", "Delete", "Insert"}},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {"Home", "End", "Home", "End"}},
      {"\x1b[5;5~", {"Ctrl+PageUp"}},
      {"\x1b[15~\x1b[24~\x1b[1;2P", {"F5", "F12", "Shift+F1"}},
      {"\x1b[Z", {"Shift+BackTab"}},
      // Keys that report modifiers on any key.
      {"\x1b[13;2u", {"Shift+Enter"}},
      {"\x1b[9;2u", {"Shift+BackTab"}},
      {"\x1b[27;5;13~", {"Ctrl+Enter"}},
      {"\x1b[97;5u", {"Ctrl+Char(a)"}},
      {"\x1b[97;1:2u\x1b[97;1:3u", {"Char(a) repeat", "Char(a) release"}},
      // ESC before a key is Alt.
      {"\x1b"
       "a",
       {"Alt+Char(a)"}},
      {"\x1b\r", {"Alt+Enter"}},
      {"\x1b한", {"Alt+Char(한)"}},
      {"\x1b\x1b[A", {"Alt+Up"}},
      {"\x1b\x1b", {"Alt+Esc"}},
      // A lone ESC is Esc once the input pauses; so are unfinished sequences.
      {"\x1b", {"Esc"}},
      {"\x1b[", {"Alt+Char([)"}},
      // Bracketed paste: one event, whatever it holds.
      {"\x1b[200~a\r\nb\x1b[A\x03\x1b[201~x", {"Paste(\"a\\r\\nb\\x1b[A\\x03\")", "Char(x)"}},
      {"\x1b[200~\x1b[201~", {"Paste(\"\")"}},
      {"\x1b\x1b[200~p\x1b[201~", {"Esc", "Paste(\"p\")"}},
      // Focus, mouse and the cursor's position.
      {"\x1b[I\x1b[O", {"FocusGained", "FocusLost"}},
      {"\x1b[<0;10;5M\x1b[<0;10;5m\x1b[M !!", {"Mouse", "Mouse", "Mouse"}},
      {"\x1b[12;40R", {"Cursor(39,11)"}},
      {"\x1b[1;5R", {"Ctrl+F3"}},  // not awaited: the same bytes are Ctrl+F3
      // Unknown and malformed sequences are dropped whole, not typed.
      {"\x1b[99~x", {"Char(x)"}},
      {"\x1b[1;5\x07y", {"Ctrl+Char(g)", "Char(y)"}},
      {"\x1b[0;0R", {}},
  };
  // On failure the input is shown as a paste because describe escapes the control bytes in it.
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.events) << describe(PasteEvent{c.bytes});
}

TEST(Decoder, SequencesSplitAcrossReadsWaitForTheirRest) {
  // The cuts fall at every byte boundary, including inside the three bytes of 한 and inside both
  // paste markers. No pause is signalled, so a key reported too early from a cut sequence would
  // fail the comparison.
  const std::string all = "\x1b[1;5A한\x1b[200~long paste\x1b[201~\x1bOB";
  for (size_t cut = 1; cut < all.size(); ++cut) {
    Decoder d;
    Names got;
    d.feed(all.substr(0, cut));
    while (auto e = d.next()) got.push_back(describe(*e));
    d.feed(all.substr(cut));
    while (auto e = d.next()) got.push_back(describe(*e));
    EXPECT_EQ(got, (Names{"Ctrl+Up", "Char(한)", "Paste(\"long paste\")", "Down"})) << cut;
  }
}

TEST(Decoder, AnOverlongSequenceIsDroppedWholeHoweverItArrives) {
  struct Case {
    std::string bytes;
    Names events;
  };
  // The limit counts "ESC [" too: 2 + 59 + 3 bytes for "1;5" make 64, which is still a key, and
  // one more zero makes 65.
  const Case cases[] = {
      // 64 bytes before the final byte are still a key; 65 are not.
      {"\x1b[" + std::string(59, '0') + "1;5Ay", {"Ctrl+Up", "Char(y)"}},
      {"\x1b[" + std::string(60, '0') + "1;5Ay", {"Char(y)"}},
      {"\x1b[" + std::string(70, ':') + "M*", {"Char(*)"}},
      // After an intermediate byte a parameter byte ends the sequence.
      {"\x1b[" + std::string(70, '1') + " !1x", {"Char(1)", "Char(x)"}},
      {"\x1b\x1b[" + std::string(70, '1') + "Ax", {"Esc", "Char(x)"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.events) << describe(PasteEvent{c.bytes});
    // Fed whole, a sequence is dropped inside parse_csi; in small pieces it turns overlong before
    // its final byte arrives, and drop_overlong_rest takes the remainder. Both ways must give the
    // same events.
    for (size_t piece : {1, 2, 7}) {
      Decoder d;
      Names got;
      for (size_t at = 0; at < c.bytes.size(); at += piece) {
        d.feed(c.bytes.substr(at, piece));
        while (auto e = d.next()) got.push_back(describe(*e));
      }
      while (auto e = d.next_after_pause()) got.push_back(describe(*e));
      EXPECT_EQ(got, c.events) << describe(PasteEvent{c.bytes}) << " in pieces of " << piece;
    }
  }
}

TEST(Decoder, APauseEndsAnOverlongSequence) {
  Decoder d;
  d.feed("\x1b[" + std::string(70, '1'));
  // No event comes, but the 72 bytes are consumed and the decoder now waits to drop the rest.
  EXPECT_FALSE(d.next());
  EXPECT_FALSE(d.next_after_pause());
  d.feed("2");
  // Without the pause, "2" would count as one more parameter byte and vanish with the sequence.
  EXPECT_EQ(describe(*d.next()), "Char(2)");
}

TEST(Decoder, WithoutAPauseAnEscWaits) {
  Decoder d;
  d.feed("\x1b");
  EXPECT_FALSE(d.next());
  // The ESC is still unread: it may be the Esc key or the start of the sequence completed below.
  EXPECT_TRUE(d.waiting());
  d.feed("[B");
  ASSERT_EQ(describe(*d.next()), "Down");
  EXPECT_FALSE(d.waiting());
}

TEST(Decoder, AnAwaitedCursorAnswerIsNotAKey) {
  Decoder d;
  // The table above reads the same bytes as Ctrl+F3; only this setting makes them row 1, column 5,
  // which counted from zero is column 4, row 0.
  d.expect_cursor_report(true);
  d.feed("\x1b[1;5R");
  EXPECT_EQ(describe(*d.next()), "Cursor(4,0)");
}

TEST(Decoder, APasteWaitsForItsEndAcrossPauses) {
  Decoder d;
  d.feed("\x1b[200~abc\x1b[20");
  // The input stops inside the end marker. The pause must neither close the paste nor turn the
  // partial marker into text, so that "1~" can still complete it.
  EXPECT_FALSE(d.next_after_pause());
  d.feed("1~");
  EXPECT_EQ(describe(*d.next()), "Paste(\"abc\")");
}

}  // namespace
}  // namespace tui::term
