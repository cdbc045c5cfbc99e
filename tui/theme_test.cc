/*
 * Feeds small made-up environments to detect_theme and checks the depth, background, colours,
 * glyphs and styles that come out. The real environment is never read, so results do not depend on
 * where the tests run. Most tests are tables of cases, and a failing case prints variables from
 * its environment to identify it. An empty environment serves as the baseline: 256 colours, dark
 * background and plain glyphs.
 */
#include "tui/theme.h"

#include <gtest/gtest.h>

#include <map>

namespace tui {
namespace {

using term::Color;
using Env = std::map<std::string, std::string>;

// The lookup holds env by reference, which is enough because the theme is complete when
// detect_theme returns.
Theme theme_of(const Env& env) {
  return detect_theme([&](std::string_view name) -> std::optional<std::string> {
    const auto it = env.find(std::string(name));
    // A missing key means unset, while a key with an empty value is passed on as set. The NO_COLOR
    // and WT_SESSION cases need both.
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}

TEST(DetectTheme, ColourDepth) {
  // NO_COLOR and a dumb terminal win over COLORTERM. Letter case is ignored there, but "24-bit"
  // with a hyphen is not a known spelling, and TERM must equal "dumb" exactly.
  const std::pair<Env, ColourDepth> cases[] = {
      {{}, ColourDepth::indexed256},
      {{{"NO_COLOR", ""}, {"COLORTERM", "truecolor"}}, ColourDepth::none},
      {{{"TERM", "dumb"}, {"COLORTERM", "truecolor"}}, ColourDepth::none},
      {{{"TERM", "xterm-256color"}}, ColourDepth::indexed256},
      {{{"TERM", "xterm"}}, ColourDepth::indexed256},
      {{{"COLORTERM", "TrueColor"}}, ColourDepth::rgb},
      {{{"COLORTERM", "24BIT"}}, ColourDepth::rgb},
      {{{"COLORTERM", "24-bit"}}, ColourDepth::indexed256},
      {{{"TERM", "dumb\xff"}}, ColourDepth::indexed256},
  };
  for (const auto& [env, depth] : cases) {
    const Theme t = theme_of(env);
    // Names only the alphabetically first variable, as the map is sorted by key.
    EXPECT_EQ(t.depth, depth) << (env.empty() ? "" : env.begin()->first);
  }
  // Pins the numeric values, because they are reported outside the theme.
  EXPECT_EQ(static_cast<int>(ColourDepth::indexed256), 2);
  EXPECT_EQ(static_cast<int>(ColourDepth::rgb), 3);
}

TEST(DetectTheme, DarkOrLight) {
  // The upper cases set ORVO_THEME against COLORFGBG to show which wins. In the lower ones
  // "default", "256", "-7" and an empty field are not valid numbers and give dark, while blanks
  // around the 7 or a plus sign before it are accepted.
  const std::pair<Env, bool> cases[] = {
      {{}, true},
      {{{"ORVO_THEME", "light"}, {"COLORFGBG", "15;0"}}, false},
      {{{"ORVO_THEME", "dark"}, {"COLORFGBG", "0;15"}}, true},
      {{{"ORVO_THEME", "Dark"}, {"COLORFGBG", "0;15"}},
       false},  // not recognised: COLORFGBG decides
      {{{"COLORFGBG", "15;0"}}, true},
      {{{"COLORFGBG", "0;15"}}, false},
      {{{"COLORFGBG", "0;7"}}, false},
      {{{"COLORFGBG", "0;default"}}, true},
      {{{"COLORFGBG", "0;256"}}, true},
      {{{"COLORFGBG", "0; 7 "}}, false},
      {{{"COLORFGBG", "0;+7"}}, false},
      {{{"COLORFGBG", "0;-7"}}, true},
      {{{"COLORFGBG", "7"}}, false},
      {{{"COLORFGBG", "0;"}}, true},
  };
  for (const auto& [env, dark] : cases) {
    std::string label;
    for (const auto& [k, v] : env) label += k + "=" + v + " ";
    EXPECT_EQ(theme_of(env).dark, dark) << label;
  }
}

TEST(DetectTheme, ColoursFollowDepthAndBackground) {
  // Nothing here tells the background, so the dark colours apply.
  const Theme rgb_dark = theme_of({{"COLORTERM", "truecolor"}});
  EXPECT_EQ(rgb_dark.text, Color::rgb(203, 213, 225));
  EXPECT_EQ(rgb_dark.faint, Color::rgb(51, 65, 85));
  EXPECT_EQ(rgb_dark.violet, Color::rgb(196, 181, 253));
  const Theme rgb_light = theme_of({{"COLORTERM", "truecolor"}, {"ORVO_THEME", "light"}});
  EXPECT_EQ(rgb_light.faint, Color::rgb(203, 213, 225));  // light faint is dark text
  EXPECT_EQ(rgb_light.amber, Color::rgb(180, 83, 9));
  // Without COLORTERM the depth is 256 colours, so the light palette indexes are used.
  const Theme idx_light = theme_of({{"ORVO_THEME", "light"}});
  EXPECT_EQ(idx_light.blue, Color::indexed(26));
  EXPECT_EQ(idx_light.green, Color::indexed(29));
  EXPECT_EQ(theme_of({}).red, Color::indexed(203));
  // Without colour every field is the terminal's default, whatever the background.
  const Theme none = theme_of({{"NO_COLOR", "1"}});
  for (const Color c : {none.text, none.muted, none.faint, none.red, none.amber, none.green,
                        none.blue, none.violet})
    EXPECT_EQ(c, Color::reset());
}

TEST(DetectTheme, Glyphs) {
  struct Case {
    Env env;
    bool unicode;
  };
  // ORVO_TUI_ASCII forces the plain glyphs only when it is exactly "1"; "yes" leaves WT_SESSION in
  // charge, and "0" alone does not turn Unicode on. An empty LC_ALL is passed over, so LANG still
  // counts.
  const Case cases[] = {
      {{}, false},
      {{{"WT_SESSION", ""}}, true},
      {{{"TERM_PROGRAM", "tmux"}}, true},
      {{{"ORVO_TUI_ASCII", "1"}, {"WT_SESSION", "x"}}, false},
      {{{"ORVO_TUI_ASCII", "yes"}, {"WT_SESSION", "x"}}, true},
      {{{"ORVO_TUI_ASCII", "0"}}, false},
      // A UTF-8 locale also gives the Unicode glyphs; LC_ALL wins over LANG.
      {{{"LANG", "ko_KR.UTF-8"}}, true},
      {{{"LC_CTYPE", "C.utf8"}}, true},
      {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "C"}}, false},
      {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", ""}}, true},
      {{{"LANG", "ko_KR.UTF-8"}, {"ORVO_TUI_ASCII", "1"}}, false},
      {{{"LANG", "ko_KR.EUC-KR"}}, false},
  };
  for (const auto& [env, unicode] : cases) {
    const Theme t = theme_of(env);
    std::string label;
    for (const auto& [k, v] : env) label += k + "=" + v + " ";
    if (unicode) {
      // The number of frames tells the two sets apart: ten here, four in the other.
      EXPECT_EQ(t.spinner_frames.size(), 10u) << label;
      EXPECT_EQ(t.spinner_frames[0], "⠋") << label;
      EXPECT_EQ(t.newline_mark, "⏎") << label;
      EXPECT_EQ(t.tab_mark, "⇥") << label;
      EXPECT_EQ(t.blank_mark, "␣") << label;
      EXPECT_EQ(t.continuation_mark, "↪ ") << label;
    } else {
      EXPECT_EQ(t.spinner_frames, (std::vector<std::string>{".", "o", "O", "o"})) << label;
      EXPECT_EQ(t.newline_mark, "\\n") << label;
      EXPECT_EQ(t.tab_mark, "\\t") << label;
      EXPECT_EQ(t.blank_mark, "·") << label;
      EXPECT_EQ(t.continuation_mark, "> ") << label;
    }
  }
}

TEST(ThemeStyles, ColourOrModifier) {
  using term::Style;
  namespace mod = term::mod;
  // The empty environment gives the dark palette, so muted is index 247, not the light 243.
  const Theme c = theme_of({});
  EXPECT_EQ(c.muted_style(), Style().set_fg(Color::indexed(247)));
  EXPECT_EQ(c.faint_style(), Style().set_fg(Color::indexed(238)));
  EXPECT_EQ(c.warning_style(), Style().set_fg(Color::indexed(214)));
  EXPECT_EQ(c.key_style(), Style().set_fg(Color::indexed(203)));
  // The command style carries both colour and bold; the four above must have no modifier at all.
  EXPECT_EQ(c.command_style(), Style().set_fg(Color::indexed(117)).add_modifier(mod::kBold));
  // An empty value is enough to switch colour off.
  const Theme n = theme_of({{"NO_COLOR", ""}});
  EXPECT_EQ(n.muted_style(), Style().add_modifier(mod::kDim));
  EXPECT_EQ(n.faint_style(), Style().add_modifier(mod::kDim));
  EXPECT_EQ(n.warning_style(), Style().add_modifier(mod::kBold));
  EXPECT_EQ(n.key_style(), Style().add_modifier(mod::kBold));
  // Only the blue is lost here; the bold was there with colour as well.
  EXPECT_EQ(n.command_style(), Style().add_modifier(mod::kBold));
}

}  // namespace
}  // namespace tui
