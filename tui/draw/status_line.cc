/*
 * Builds the one-row status line from the screen state and writes it into a buffer. A notice takes
 * the row outright; otherwise gather collects the texts once, and status_line_of renders them at
 * rising levels until the row fits. The folder's width is settled from the level 0 measurement,
 * and left_right_line then places or drops the key hint. cut_line is the last bound, so a row
 * still too wide at level 5 ends at the given width.
 */
#include "tui/draw/status_line.h"

#include <limits>

#include "base/utf8.h"
#include "chat/context_text.h"
#include "chat/models.h"
#include "os/folders.h"
#include "remote/texts/display.h"
#include "remote/texts/labels.h"
#include "tui/cards/card.h"
#include "tui/draw/home_tilde.h"
#include "tui/runner_facts.h"
#include "tui/wrap/fit.h"
#include "update/texts.h"

namespace tui::draw {
namespace {

using remote::clean_display_text;
using term::Span;
using term::Style;

size_t spans_width(const std::vector<Span>& spans) {
  size_t w = 0;
  for (const Span& s : spans) w += s.width();
  return w;
}

Style fg(term::Color c) {
  return Style().set_fg(c);
}

// The longest start (or end) of a text whose width stays within `limit`.
std::string start_within(std::string_view text, size_t limit) {
  // kept trails i by one character, so the character that passes the limit is left out whole: with
  // limit 3, two double-width characters give only the first, 2 columns.
  size_t w = 0, i = 0, kept = 0;
  while (i < text.size()) {
    const char32_t c = utf8::next(text, i);
    w += wrap::char_width(c);
    if (w > limit) break;
    kept = i;
  }
  return std::string(text.substr(0, kept));
}

std::string end_within(std::string_view text, size_t limit) {
  // Decoded first because the walk goes backwards by character; stepping back over raw bytes could
  // split a multibyte sequence.
  const std::vector<char32_t> chars = utf8::decode_all(text);
  size_t w = 0, first = chars.size();
  while (first > 0) {
    w += wrap::char_width(chars[first - 1]);
    if (w > limit) break;
    --first;
  }
  return utf8::encode_all(
      std::vector<char32_t>(chars.begin() + static_cast<ptrdiff_t>(first), chars.end()));
}

// The product stops at the largest uint64_t instead of wrapping, so a huge count still compares as
// large. The b != 0 test comes first because it guards the division.
uint64_t times(uint64_t a, uint64_t b) {
  return b != 0 && a > std::numeric_limits<uint64_t>::max() / b
             ? std::numeric_limits<uint64_t>::max()
             : a * b;
}

// What the status row says, gathered once; `level` decides what is shown.
struct Pieces {
  explicit Pieces(const Theme& t) : theme(t) {}

  // Refers to the theme inside the TuiState, so a Pieces must not outlive the state it was
  // gathered from.
  const Theme& theme;
  Location location;
  std::string project;
  std::optional<remote::Mode> mode;
  std::optional<std::string> goal;
  std::optional<ContextUsage> context;
  std::optional<std::string> version;
  std::string model;
  std::string account;  // empty below 160 columns
  std::string hint;
  bool lost = false;

  // The folder is an argument because status_line_of passes a shortened copy while location.folder
  // stays whole; levels 0 and 1 differ only in that text. Optional pieces bring their own leading
  // separator, so a missing one leaves no doubled dot.
  std::vector<Span> left(int level, const std::string& folder) const {
    const Style sep = theme.muted_style();
    std::vector<Span> out{Span(" ")};
    if (lost) {
      out.emplace_back("연결 끊김", theme.warning_style());
      out.emplace_back(" · ", sep);
    }
    if (level < 5) {
      out.emplace_back(project, fg(theme.text));
      out.emplace_back(" · ", sep);
    }
    out.emplace_back(location.label, location.cut_off ? theme.warning_style() : Style());
    if (level < 3 && !folder.empty()) out.emplace_back(" " + folder, theme.muted_style());
    if (mode) {
      out.emplace_back(" · ", sep);
      Style s;
      // These two modes stand out in bold even without colour; amber is added only when the theme
      // has colours.
      if (*mode == remote::Mode::Allowlist || *mode == remote::Mode::Auto) {
        s.add_modifier(term::mod::kBold);
        if (theme.has_colour()) s.set_fg(theme.amber);
      }
      out.emplace_back(std::string(remote::mode_korean_name(*mode)), s);
    }
    if (level < 5 && goal) {
      out.emplace_back(" · ", sep);
      out.emplace_back(*goal, fg(theme.green));
    }
    if (level < 4 && context) {
      out.emplace_back(" · ", sep);
      // Cross-multiplied to test for 80% used without integer division: 80000 of 100000 gives
      // 8000000 on both sides and warns, while 79999 gives 7999900 and stays muted.
      const bool high = times(context->used, 100) >= times(context->window, 80);
      out.emplace_back(orvo::chat::format_context_left(context->used, context->window),
                       high ? theme.warning_style() : theme.muted_style());
    }
    if (level < 5 && version) {
      out.emplace_back(" · ", sep);
      out.emplace_back(remote::update::new_version_badge(*version, true), fg(theme.green));
    }
    if (level < 2) {
      out.emplace_back(" · ", sep);
      out.emplace_back(model, fg(theme.text));
      if (!account.empty()) {
        out.emplace_back(" · ", sep);
        out.emplace_back(account, theme.muted_style());
      }
    }
    return out;
  }

  std::vector<Span> right(int level) const {
    if (level >= 4) return {};
    return {Span(hint + " ", theme.muted_style())};
  }
};

// The first matching condition wins, so an open overlay hides the card hint, and a waiting card
// hides the busy and scroll hints. Only the front card of the queue counts.
std::string hint_of(const TuiState& state, size_t width) {
  if (state.overlay.index() != 0) return "Esc 닫기";
  if (!state.cards.empty()) {
    const Card& card = state.cards.front();
    const std::string tab = card_gate(card).focused_at ? "Tab 입력 칸으로" : "Tab 카드로";
    if (!card.is_question) return tab + " · Esc 거절";
    return tab + (card_is_pick(card) ? " · Esc 취소" : " · Esc 중지");
  }
  if (state.busy()) return "Esc 중지";
  if (state.scroll > 0) return "↓ 아래 " + std::to_string(state.scroll) + "줄 · PgDn";
  // The Shift+Tab part needs 100 columns and a local runner outside the virtual environment, the
  // condition under which gather asks for a mode.
  if (!state.runner || state.vm || width < 100) return "? 도움";
  return "? 도움 · Shift+Tab 실행 권한";
}

Pieces gather(const TuiState& state, size_t width) {
  Pieces p(state.theme);
  p.location = location_label(state);
  // The namespace is named unless it is exactly "default"; the comparison is case-sensitive, so
  // "Default" is shown after the project.
  if (!state.project_name) {
    p.project = "프로젝트 선택 필요";
  } else if (state.namespace_name == "default") {
    p.project = clean_display_text(*state.project_name);
  } else {
    p.project =
        clean_display_text(*state.project_name) + " / " + clean_display_text(state.namespace_name);
  }
  if (state.runner && !state.vm) p.mode = runner_mode(state);
  if (state.goal) p.goal = remote::goal_status_label(*state.goal);
  p.context = state.context_usage;
  if (state.pending_release) p.version = clean_display_text(state.pending_release->version);
  p.model = state.model
                ? clean_display_text(orvo::chat::model_display_name(state.models, *state.model))
                : "사용 가능한 모델 없음";
  // The width limit is applied here, so left() only has to check whether account is empty.
  if (width >= 160) {
    p.account =
        clean_display_text(state.user) + " @ " + clean_display_text(strip_scheme(state.server));
  }
  p.hint = hint_of(state, width);
  p.lost = state.server_unreachable;
  return p;
}

}  // namespace

std::string strip_scheme(std::string server) {
  while (server.starts_with("https://")) server.erase(0, 8);
  while (server.starts_with("http://")) server.erase(0, 7);
  return server;
}

Location location_label(const TuiState& state) {
  if (!state.runner || state.vm) return {"가상 실행 환경", "", false};
  Location l;
  // runner_lost changes the label only while state.runner is still set; without a runner the
  // function has already returned.
  l.cut_off = state.runner_lost.has_value();
  l.label = l.cut_off ? "로컬(끊김)" : "로컬";
  if (std::optional<std::string> folder = runner_folder(state)) {
    l.folder = clean_display_text(home_tilde(orvo::os::display_path(*folder)));
  }
  return l;
}

term::Line cut_line(std::vector<Span> spans, size_t width) {
  std::vector<Span> kept;
  size_t used = 0;
  for (Span& s : spans) {
    const size_t w = s.width();
    // A span that ends exactly at the width is kept whole and leaves no room, so what follows is
    // dropped without an ellipsis.
    if (used + w <= width) {
      used += w;
      kept.push_back(std::move(s));
      continue;
    }
    if (used < width) kept.emplace_back(wrap::fit_width(s.content, width - used), s.style);
    break;
  }
  return term::Line(std::move(kept));
}

term::Line left_right_line(std::vector<Span> left, std::vector<Span> right, size_t width) {
  const size_t l = spans_width(left), r = spans_width(right);
  // This also guards the subtraction below, which then gives at least 2.
  if (width < l + r + 2) return cut_line(std::move(left), width);
  left.emplace_back(std::string(width - l - r, ' '));
  for (Span& s : right) left.push_back(std::move(s));
  return cut_line(std::move(left), width);
}

term::Line status_line_of(const TuiState& state, size_t width) {
  if (state.notice) {
    Style s = fg(state.theme.text);
    if (state.notice_level == kNoticeError) {
      s = state.theme.warning_style();
    } else if (state.notice_level != kNoticePlain) {
      s = fg(state.theme.green);
    }
    return cut_line({Span(" "), Span(clean_display_text(*state.notice), s)}, width);
  }
  const Pieces p = gather(state, width);
  const std::string& whole = p.location.folder;
  std::string folder = whole;
  std::optional<size_t> budget;
  std::vector<Span> left, right;
  // Each pass rebuilds both sides and stops at the first level that leaves a spare column; level 5
  // is taken whatever its width. The test here asks for one spare column but left_right_line for
  // two blanks, so a level can be accepted while its hint is left out.
  for (int level = 0; level <= 5; ++level) {
    if (level > 0 && budget) {
      const size_t f = wrap::text_width(whole);
      if (f <= *budget) {
        folder = whole;
      } else if (*budget < 8) {
        folder.clear();
      } else {
        // The two ends and the one-column "…" add up to the budget: 34 gives 17 + 1 + 16, and 9
        // gives 4 + 1 + 4.
        folder = start_within(whole, *budget / 2) + "…" + end_within(whole, (*budget - 1) / 2);
      }
    }
    left = p.left(level, folder);
    right = p.right(level);
    const size_t l = spans_width(left), r = spans_width(right);
    if (level == 5 || l + r < width) break;
    if (level == 0) {
      const size_t f = wrap::text_width(whole), excess = l + r - width;
      // Set once, at level 0. The extra 1 leaves the spare column that the fit test wants, so a
      // nonzero budget lets level 1 fit. A 40-column folder with excess 30 gets 9, the smallest
      // nonzero budget; with excess 31 it gets 0 and is left out.
      budget = f > excess + 9 ? f - excess - 1 : 0;
    }
  }
  return left_right_line(std::move(left), std::move(right), width);
}

void status_line(term::Buffer& buf, const TuiState& state, const term::Rect& area) {
  if (area.empty()) return;
  buf.set_line(area.x, area.y, status_line_of(state, area.width), area.width);
}

}  // namespace tui::draw
