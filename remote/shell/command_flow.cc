/*
 * Follows the shell's nesting as a reader reports words, parentheses and command ends, and gives
 * each command its place from that state. Keywords and parentheses push and pop scopes_, with
 * cases_ kept in step entry by entry. place() has to be taken before command() reports that
 * command's end, because command() replaces the operator that place() returns.
 */
#include "remote/shell/command_flow.h"

#include <algorithm>
#include <initializer_list>

namespace remote::danger {
namespace {

// Scopes nested deeper than this are not followed.
constexpr size_t kMostScopes = 64;

// Each scope's id, unique among those of the thread's readings.
thread_local uint32_t t_next_id = 0;

bool is_line_end(std::string_view end) {
  return end.empty() || end == "\n" || end == "\r";
}

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> set) {
  return std::ranges::find(set, word) != set.end();
}

}  // namespace

void CommandFlow::script(bool same_shell) {
  scopes_.insert(scopes_.begin(), {++t_next_id, same_shell ? Kind::kEval : Kind::kScript});
  cases_.insert(cases_.begin(), false);
  root_ = 1;
}

// Past the limit, scopes are only counted, so their closes must be used up before a real one is
// popped: two ignored opens absorb the next two closes.
void CommandFlow::open(Kind kind, bool is_case) {
  if (ignored_ > 0 || scopes_.size() >= kMostScopes) {
    ++ignored_;
    return;
  }
  scopes_.push_back({++t_next_id, kind});
  cases_.push_back(is_case);
}

void CommandFlow::close() {
  if (ignored_ > 0) {
    --ignored_;
    return;
  }
  // The script's own scope sits below root_, so a stray closing word cannot remove it.
  if (scopes_.size() <= root_) return;
  scopes_.pop_back();
  cases_.pop_back();
}

void CommandFlow::next_branch() {
  if (ignored_ > 0 || scopes_.size() <= root_ || scopes_.back().kind != Kind::kBranch) return;
  // A new id at the same depth keeps commands of "then" and "else" from seeming to share a scope.
  scopes_.back().id = ++t_next_id;
}

void CommandFlow::word(const std::string& w, bool plain) {
  if (head_ == Head::kRest) return;
  if (head_ == Head::kFunctionName) {
    head_ = Head::kKeywords;
    return;
  }
  if (!plain) {
    head_ = Head::kRest;
    return;
  }
  auto top = [&](Kind kind) {
    // The kind of an ignored scope is not stored, so any closing word counts one down.
    return ignored_ > 0 || (!scopes_.empty() && scopes_.back().kind == kind);
  };
  if (w == "if") {
    open(Kind::kBranch);
  } else if (is_one_of(w, {"while", "until"})) {
    open(Kind::kLoop);
  } else if (is_one_of(w, {"elif", "else"})) {
    next_branch();
  } else if (is_one_of(w, {"fi", "esac"})) {
    if (top(Kind::kBranch)) close();
  } else if (w == "done") {
    if (top(Kind::kLoop)) close();
  } else if (is_one_of(w, {"for", "select", "case"})) {
    // Its head holds no keyword.
    if (w == "case")
      open(Kind::kBranch, true);
    else
      open(Kind::kLoop);
    head_ = Head::kRest;
  } else if (w == "{") {
    open(function_next_ ? Kind::kFunction : Kind::kGroup);
    function_next_ = false;
  } else if (w == "}") {
    if (top(Kind::kGroup) || top(Kind::kFunction)) close();
  } else if (w == "function") {
    function_next_ = true;
    head_ = Head::kFunctionName;
  } else if (!is_one_of(w, {"then", "do", "!", "time"})) {
    // The words listed here leave the head open, so "then if" still opens a branch, whereas in
    // "echo if" the first word ends keyword reading.
    head_ = Head::kRest;
  }
}

void CommandFlow::parenthesis(bool open_paren, bool function) {
  if (open_paren && function) {
    // The ")" of "f()" must not close a scope, and the next "{" opens a function instead of a
    // group.
    function_next_ = skip_close_ = true;
    return;
  }
  if (open_paren) {
    // A function's body in parentheses runs in a subshell too.
    function_next_ = false;
    return open(Kind::kSubshell);
  }
  if (skip_close_) {
    skip_close_ = false;
    return;
  }
  closed_ = true;
  if (ignored_ > 0 || (!scopes_.empty() && scopes_.back().kind == Kind::kSubshell)) return close();
  // A case pattern's ')' begins an item.
  if (!cases_.empty() && cases_.back()) next_branch();
}

CommandPlace CommandFlow::place() const {
  return {.scopes = scopes_, .after = previous_end_, .placed = true};
}

// Without words, an end replaces the stored operator only after a ")", and a line break never
// does.
void CommandFlow::command(std::string_view end, bool words) {
  head_ = Head::kKeywords;
  if (words) {
    function_next_ = false;
    previous_end_ = std::string(end);
  } else if (closed_ && !is_line_end(end)) {
    // "(…) && x": the operator links the subshell.
    previous_end_ = std::string(end);
  }
  closed_ = false;
}

}  // namespace remote::danger
