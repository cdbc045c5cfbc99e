#include "remote/shell/brace_expansion.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace remote::danger {
namespace {

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_integer(std::string_view text) {
  if (text.starts_with('-') || text.starts_with('+')) text.remove_prefix(1);
  return !text.empty() && text.size() <= 18 &&
         std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A sequence expression ("a..e" of "{a..e}", "Z..a..2", "1..9"): every
// letter from one to the other by the step, or numbers. Numbers never spell
// the root or a home folder, so a sequence of them stands as its first one.
struct Sequence {
  std::string_view from;
  char first = 0;
  char last = 0;
  int step = 1;
  bool numbers = false;
  size_t count = 1;  // the words it makes, as read here
};

std::optional<Sequence> read_sequence(std::string_view text) {
  const size_t dots = text.find("..");
  if (dots == std::string_view::npos) return std::nullopt;
  Sequence seq{text.substr(0, dots)};
  std::string_view to = text.substr(dots + 2);
  const size_t more = to.find("..");
  if (more != std::string_view::npos) {
    const std::string_view step = to.substr(more + 2);
    if (!is_integer(step)) return std::nullopt;
    to = to.substr(0, more);
    // Its size alone counts; 18 digits at most fit.
    const std::string_view digits = step.substr(step.starts_with('-') || step.starts_with('+'));
    long size = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), size);
    seq.step = static_cast<int>(std::min(size, 64L));
    if (seq.step == 0) seq.step = 1;
  }
  if (is_integer(seq.from) && is_integer(to)) {
    seq.numbers = true;
    return seq;
  }
  if (seq.from.size() != 1 || to.size() != 1 || !is_ascii_letter(seq.from[0]) ||
      !is_ascii_letter(to[0]))
    return std::nullopt;
  seq.first = seq.from[0];
  seq.last = to[0];
  seq.count = static_cast<size_t>(std::abs(seq.last - seq.first) / seq.step + 1);
  return seq;
}

std::vector<std::string> sequence_items(const Sequence& seq) {
  if (seq.numbers) return {std::string(seq.from)};
  std::vector<std::string> items;
  const int way = seq.first <= seq.last ? seq.step : -seq.step;
  for (int c = seq.first; way > 0 ? c <= seq.last : c >= seq.last; c += way)
    items.emplace_back(1, static_cast<char>(c));
  return items;
}

// The word with each sequence expression that makes one word ("{1..9}",
// "{o..o}") written as that word, in one pass.
std::string with_single_sequences(std::string_view word) {
  std::vector<std::pair<size_t, bool>> open;  // position, after '$'
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '{') {
      open.emplace_back(i, i > 0 && word[i - 1] == '$');
    } else if (word[i] == '}' && !open.empty()) {
      const auto [at, parameter] = open.back();
      open.pop_back();
      if (parameter || i - at > 48) continue;
      const auto seq = read_sequence(word.substr(at + 1, i - at - 1));
      if (seq && seq->count == 1) spans.emplace_back(at, i);
    }
  }
  if (spans.empty()) return std::string(word);
  std::string out;
  size_t from = 0;
  for (const auto& [at, close] : spans) {
    out.append(word.substr(from, at - from));
    out.append(sequence_items(*read_sequence(word.substr(at + 1, close - at - 1))).front());
    from = close + 1;
  }
  out.append(word.substr(from));
  return out;
}

// The first brace expression of a word that the shell expands: the
// leftmost '{' with a ',' of its own before its matching '}', or with a
// sequence ("{a..e}", "{1..9}") between them ("${" opens none). `least`
// is no more than the number of words the expressions of the word make:
// the product of the numbers of alternatives of those in no other brace.
struct BraceList {
  size_t open = 0;
  size_t close = 0;
  bool sequence = false;
  double least = 1;
};

std::optional<BraceList> first_brace_list(std::string_view word) {
  struct Open {
    size_t at;
    bool parameter;
    size_t alternatives = 1;
  };
  std::vector<Open> open;
  std::optional<BraceList> first;
  double least = 1;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '{') {
      open.push_back({i, i > 0 && word[i - 1] == '$'});
    } else if (word[i] == ',' && !open.empty()) {
      ++open.back().alternatives;
    } else if (word[i] == '}' && !open.empty()) {
      const Open o = open.back();
      open.pop_back();
      if (o.parameter) continue;
      size_t alternatives = o.alternatives;
      bool sequence = false;
      if (alternatives < 2 && i - o.at <= 48) {
        const auto seq = read_sequence(word.substr(o.at + 1, i - o.at - 1));
        if (!seq) continue;
        alternatives = seq->count;
        sequence = true;
      }
      if (alternatives < 2 && !sequence) continue;
      if (!first || o.at < first->open) first = BraceList{o.at, i, sequence};
      if (open.empty()) least *= static_cast<double>(alternatives);
    }
  }
  if (first) first->least = least;
  return first;
}

}  // namespace

std::optional<std::vector<std::string>> brace_alternatives(const std::string& word) {
  constexpr size_t kMostWords = 256;
  // Without a brace there is nothing to make.
  if (!word.contains('{')) return std::vector<std::string>{word};
  std::vector<std::string> out;
  std::vector<std::string> pending{with_single_sequences(word)};
  size_t words = 1;
  size_t passes = 0;
  while (!pending.empty()) {
    std::string w = std::move(pending.back());
    pending.pop_back();
    const std::optional<BraceList> list = first_brace_list(w);
    if (!list) {
      out.push_back(std::move(w));
      continue;
    }
    if (list->least > static_cast<double>(kMostWords) || ++passes > 2 * kMostWords)
      return std::nullopt;
    const std::string_view text = w;
    const std::string_view inside = text.substr(list->open + 1, list->close - list->open - 1);
    std::vector<std::string_view> alternatives;
    std::vector<std::string> items;
    if (list->sequence) {
      items = sequence_items(*read_sequence(inside));
      alternatives.assign(items.begin(), items.end());
    } else {
      // The pieces between the commas of the list's own level.
      int level = 0;
      size_t from = 0;
      for (size_t i = 0; i < inside.size(); ++i) {
        if (inside[i] == '{') ++level;
        if (inside[i] == '}') --level;
        if (inside[i] == ',' && level == 0) {
          alternatives.push_back(inside.substr(from, i - from));
          from = i + 1;
        }
      }
      alternatives.push_back(inside.substr(from));
    }
    if (alternatives.empty()) continue;
    words += alternatives.size() - 1;
    if (words > kMostWords) return std::nullopt;
    const std::string_view before = text.substr(0, list->open);
    const std::string_view after = text.substr(list->close + 1);
    for (std::string_view alternative : alternatives) {
      std::string one;
      one.reserve(before.size() + alternative.size() + after.size());
      one.append(before).append(alternative).append(after);
      pending.push_back(std::move(one));
    }
  }
  return out;
}

}  // namespace remote::danger
