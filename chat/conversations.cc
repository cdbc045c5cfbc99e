/*
 * Fetches a namespace's conversations, narrows them to a folder, formats their times and carries
 * out the list and open commands. The numbers run_list_command prints are one-based positions in
 * the server's list, and run_open_command applies its number to a newly fetched list. Opening
 * records the conversation in the state and the saved memo, then fetches its detail to show the
 * last active turn. Request failures are returned to the caller as errors, not printed here.
 */
#include "chat/conversations.h"

#include <charconv>
#include <cstdio>

#include "base/utf8.h"
#include "chat/answer_text.h"
#include "chat/json_read.h"
#include "chat/lists.h"
#include "chat/memo.h"
#include "remote/texts/display.h"
#include "remote/texts/text.h"
#include "runner/exec/state.h"

namespace orvo::chat {
namespace json = remote::json;

// A failed connection and a refused status become errors by separate routes. An answer without
// "conversations" counts as an empty list.
Result<json::Array> list_conversations(const client::Client& c, int64_t namespace_id) {
  client::Sent sent =
      client::get(c, "/api/namespaces/" + std::to_string(namespace_id) + "/conversations");
  if (!sent) return fail(client::connect_error(c, sent.error()));
  const json::Value answer = ORVO_TRY(client::check_status(std::move(*sent)));
  return json_array_field(answer, "conversations");
}

std::string namespace_path(int64_t namespace_id) {
  return "/api/namespaces/" + std::to_string(namespace_id);
}

std::string conversation_path(int64_t namespace_id, int64_t conversation_id) {
  return namespace_path(namespace_id) + "/conversations/" + std::to_string(conversation_id);
}

Result<json::Value> fetch_conversation(const client::Client& c, int64_t namespace_id,
                                       int64_t conversation_id) {
  return client::check_status(
      ORVO_TRY(client::get_json(c, conversation_path(namespace_id, conversation_id))));
}

// Kept turns are copied into the result in the server's order, so the argument may be a temporary,
// and callers take the last element as the latest turn.
json::Array active_turns(const json::Value& conversation) {
  const std::optional<int64_t> revert = json_i64(json_at(conversation, "/revert/seq"));
  json::Array out;
  for (const json::Value& turn : json_array_field(conversation, "turns")) {
    if (turn_is_shown(turn, revert)) out.push_back(turn);
  }
  return out;
}

Result<std::string> load_conversation(const client::Client& c, int64_t namespace_id,
                                      int64_t conversation_id) {
  client::Sent sent = client::get(c, conversation_path(namespace_id, conversation_id));
  if (!sent) return fail(client::connect_error(c, sent.error()));
  // The context is put in front of the server's own message. It covers only a refused status; a
  // failed connection has already returned above.
  const json::Value answer =
      ORVO_TRY_CTX(client::check_status(std::move(*sent)),
                   "대화 " + std::to_string(conversation_id) +
                       " 을 이 프로젝트에서 찾지 못했습니다. orvo -r 로 목록을 봅니다");
  const json::Value* conversation = answer.find("conversation");
  // An answer without a "conversation" object gives an empty title, not an error.
  return conversation ? json_str_field(*conversation, "title") : std::string();
}

int64_t conversation_id(const json::Value& conversation) {
  return json_i64(conversation.find("id")).value_or(0);
}

namespace {
// Removes every trailing slash, so "/home/kim/app//" equals "/home/kim/app", and "/" becomes
// empty.
std::string_view without_trailing_slashes(std::string_view s) {
  while (s.ends_with('/')) s.remove_suffix(1);
  return s;
}
}  // namespace

bool conversation_in_folder(const json::Value& conversation, std::string_view folder) {
  const json::Value* place = json_at(conversation, "/place/folder");
  return place && place->is_string() &&
         without_trailing_slashes(place->as_string()) == without_trailing_slashes(folder);
}

FolderConversations filter_conversations_by_folder(json::Array list,
                                                   const std::optional<std::string>& folder) {
  if (!folder) return {std::move(list), false};
  json::Array mine;
  for (const json::Value& c : list) {
    // Matches are copied, not moved, because the untouched full list is returned when nothing
    // matches.
    if (conversation_in_folder(c, *folder)) mine.push_back(c);
  }
  if (mine.empty()) return {std::move(list), false};
  return {std::move(mine), true};
}

namespace {

// An optional sign, then one or more ASCII digits, nothing else.
std::optional<int64_t> signed_field(const std::u32string& s, size_t from, size_t to) {
  std::string ascii;
  for (size_t i = from; i < to && i < s.size(); ++i) {
    // Checked before the cast below, which would cut a larger code point down to some unrelated
    // byte.
    if (s[i] > 0x7F) return std::nullopt;
    ascii += static_cast<char>(s[i]);
  }
  std::string_view v = ascii;
  const bool negative = v.starts_with('-');
  if (v.starts_with('+') || negative) v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // Requiring the parse to end at the last character rejects fields such as "0a"; a number too
  // large for 64 bits fails through `ec`.
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return negative ? -n : n;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, which puts the leap day at the very end; January and February
  // therefore belong to the year before.
  y -= m <= 2 ? 1 : 0;
  // One era is 400 years, or 146097 days. Taking 399 off a negative year makes the truncating
  // division round down.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year, from 0: 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5 =
  // 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant makes 1970-01-01 day 0: there era is 4, yoe 369 and doe 135080, and 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::time_t> parse_rfc3339(std::string_view text) {
  std::u32string s;
  const std::string_view t = utf8::trim(text);
  // Decoding to code points first lets the fixed field positions below count characters instead of
  // bytes.
  for (size_t i = 0; i < t.size();) s += utf8::next(t, i);
  if (s.size() < 19 || (s[10] != ' ' && s[10] != 'T')) return std::nullopt;
  int64_t f[6];
  constexpr size_t kAt[6][2] = {{0, 4}, {5, 7}, {8, 10}, {11, 13}, {14, 16}, {17, 19}};
  for (size_t k = 0; k < 6; ++k) {
    const std::optional<int64_t> v = signed_field(s, kAt[k][0], kAt[k][1]);
    if (!v) return std::nullopt;
    f[k] = *v;
  }
  size_t at = 19;
  // Fractional seconds are skipped, not rounded, so 20:30:00.123456 counts as 20:30:00.
  if (at < s.size() && s[at] == '.') {
    ++at;
    while (at < s.size() && is_ascii_digit(s[at])) ++at;
  }
  // A zone is required; a time that ends after its seconds does not read.
  if (at >= s.size()) return std::nullopt;
  int64_t offset = 0;  // seconds east of UTC
  const char32_t zone = s[at];
  if (zone == '+' || zone == '-') {
    // At least two characters must follow the sign, so "+9" is refused, while "+05", "+0530" and
    // "+05:30" are accepted. Minutes stay 0 when two digits do not follow.
    if (s.size() - at - 1 < 2) return std::nullopt;
    const std::optional<int64_t> hours = signed_field(s, at + 1, at + 3);
    if (!hours) return std::nullopt;
    size_t m = at + 3;
    if (m < s.size() && s[m] == ':') ++m;
    int64_t minutes = 0;
    if (m + 2 <= s.size() && is_ascii_digit(s[m]) && is_ascii_digit(s[m + 1])) {
      minutes = (s[m] - '0') * 10 + (s[m + 1] - '0');
    }
    // "+05:30" gives (5 * 60 + 30) * 60 = 19800. The return below subtracts it, so midnight at
    // +05:30 becomes 18:30 UTC on the previous day.
    offset = (*hours * 60 + minutes) * 60 * (zone == '-' ? -1 : 1);
  } else if (zone != 'Z' && zone != 'z') {
    return std::nullopt;
  }
  const int64_t days = days_from_civil(f[0], f[1], f[2]);
  return static_cast<std::time_t>(days * 86400 + f[3] * 3600 + f[4] * 60 + f[5] - offset);
}

std::string format_local_time(std::string_view text) {
  if (const std::optional<std::time_t> utc = parse_rfc3339(text)) {
    std::tm local{};
    if (localtime_r(&*utc, &local)) {
      char out[32];
      std::snprintf(out, sizeof out, "%02d-%02d %02d:%02d", local.tm_mon + 1, local.tm_mday,
                    local.tm_hour, local.tm_min);
      return out;
    }
  }
  // Also reached when localtime_r fails. utf8::next moves `end` past whole characters, so the cut
  // does not split one; the text is used untrimmed, so leading blanks count.
  size_t end = 0;
  for (int n = 0; n < 16 && end < text.size(); ++n) utf8::next(text, end);
  return std::string(text.substr(0, end));
}

std::string state_conv_memo_key(const ChatState& state) {
  std::optional<std::string> folder;
  // The folder joins the key only for a runner with state and a non-empty folder while `vm` is
  // off. run_open_command stores under this key, so a change here affects which remembered
  // conversation is found.
  if (state.runner && state.runner->state && !state.vm &&
      !state.runner->state->info.folder.empty()) {
    folder = state.runner->state->info.folder;
  }
  return conv_memo_key(state.namespace_id, folder);
}

bool turn_is_shown(const json::Value& turn, std::optional<int64_t> revert_seq) {
  const json::Value* seq = turn.find("seq");
  // A missing or non-integer "seq" counts as 0. The comparison is strict, so the turn at the
  // revert number itself is hidden.
  const int64_t n = seq && seq->is_integer() ? json_i64(seq).value_or(0) : 0;
  return !revert_seq || n < *revert_seq;
}

Result<void> run_list_command(ChatState& state) {
  const json::Array list = ORVO_TRY(list_conversations(*state.client, state.namespace_id));
  if (list.empty()) {
    print_line(state, "대화가 없습니다.");
    return {};
  }
  for (size_t i = 0; i < list.size() && i < 20; ++i) {
    const json::Value& c = list[i];
    const bool current = state.conversation && *state.conversation == conversation_id(c);
    // The title is cleaned before it is cut, so the width is measured on the text actually shown.
    // Short titles are padded to the same 40 columns, which keeps the rest aligned.
    print_line(state, "  " + std::to_string(i + 1) + ") " +
                          text::truncate_to_width(
                              remote::clean_display_text(json_str_field(c, "title")), 40) +
                          (current ? " (지금)" : "") + " · " + json_str_field(c, "last_state") +
                          " · " + format_local_time(json_str_field(c, "updated_at")));
  }
  return {};
}

Result<void> run_open_command(ChatState& state, uint64_t number) {
  const json::Array list = ORVO_TRY(list_conversations(*state.client, state.namespace_id));
  // Zero has to be caught here, because number - 1 below would wrap around.
  if (number == 0 || number > list.size()) {
    print_line(state, "그 번호의 대화가 없습니다. /list 로 봅니다.");
    return {};
  }
  const json::Value& chosen = list[number - 1];
  const int64_t id = conversation_id(chosen);
  // The choice is stored before the turns are fetched, so the conversation stays selected and
  // remembered even if that fetch fails.
  state.conversation = id;
  state.memo.conv[state_conv_memo_key(state)] = id;
  save_memo(state.memo);
  print_line(state, "대화를 이어 갑니다: " + json_str_field(chosen, "title"));

  const json::Array shown =
      active_turns(ORVO_TRY(fetch_conversation(*state.client, state.namespace_id, id)));
  // With no turns, or all of them undone, the title line is the whole output.
  if (shown.empty()) return {};
  const json::Value* last = &shown.back();
  print_line(state, text::mark_dim("마지막 요청: " + json_str_field(*last, "text")));
  if (const json::Value* summary = json_at(*last, "/answer/summary");
      summary && summary->is_string()) {
    print_line(state, text::mark_dim("마지막 응답: " + strip_bold_markers(summary->as_string())));
  }
  return {};
}

}  // namespace orvo::chat
