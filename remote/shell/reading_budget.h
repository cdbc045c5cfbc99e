// One budget of work for a verdict on a POSIX line. Every reading that may
// run again on text the line makes (a parse, a script read again, a line
// spelled out, a deletion reading) draws on it in proportion to the text it
// reads, so the whole verdict ends in time linear in the line however the
// readings nest. Past it the line is one that cannot be read: no refusal
// rests on readings cut short, and auto mode asks about it.
//   ReadingBudget(size)  opens the budget of a verdict on a line of `size`
//                        bytes on this thread, unless one is open already
//                        (a verdict inside a verdict draws on the outer one);
//                        the one that opened it closes it as it goes
//   spent()              the open budget ran out
//   unread()             it ran out, or a reading gave up past a bound of
//                        its own (leave_unread): the line is not read whole,
//                        though what the other readings found holds
//   draw(units)          takes `units` from the open budget; false once it
//                        is spent, and from then on; true with none open
//   budget_open()        a budget is open on this thread
//   budget_spent()       the budget open on this thread ran out
//   leave_unread()       a reading past a bound of its own leaves the line
//                        unread; the others go on
//   drawn()              units drawn from the open budget, or with none
//                        open from the last one closed on this thread
//   budget_epoch()       the number of the verdict open on this thread (0
//                        with none); each verdict has a new one
//   at_verdict_end(f)    runs `f` as the verdict open on this thread ends
//                        (a store kept for it lets go); at once with none
//   BudgetTrial          a reading tried on what is left of the open budget:
//                        where it runs the budget out (spent()), what it
//                        drew and left unread is given back as it ends, and
//                        the verdict goes on as before it; a reading cut
//                        short this way settles nothing
//   KeptByText<V>::here()  what the verdict open on this thread made of its
//                        texts, by the text, up to kept_bytes_bound() of
//                        them (1 MiB, and 32 bytes for each byte of the
//                        line), let go as
//                        the verdict ends: find(text) gives what was kept
//                        (or null), keep(text, value) keeps one; a verdict
//                        finds only its own, so none depends on what was
//                        judged before it on the thread; outside a verdict,
//                        or once its budget is spent, nothing is
//   kLongText            the size from which a text is worth keeping
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace remote::danger {

class ReadingBudget {
 public:
  explicit ReadingBudget(size_t line_size);
  ~ReadingBudget();
  ReadingBudget(const ReadingBudget&) = delete;
  ReadingBudget& operator=(const ReadingBudget&) = delete;
  bool spent() const;
  bool unread() const;

 private:
  bool owner_ = false;
};

class BudgetTrial {
 public:
  BudgetTrial();
  ~BudgetTrial();
  BudgetTrial(const BudgetTrial&) = delete;
  BudgetTrial& operator=(const BudgetTrial&) = delete;
  bool spent() const;

 private:
  bool was_spent_ = false;
  bool was_unread_ = false;
  size_t left_ = 0;
  size_t drawn_ = 0;
};

bool draw(size_t units);
size_t kept_bytes_bound();
bool budget_open();
bool budget_spent();
void leave_unread();
size_t drawn();
size_t budget_epoch();
void at_verdict_end(void (*end)());

constexpr size_t kLongText = 1024;

template <class V>
class KeptByText {
 public:
  static KeptByText& here() {
    static thread_local KeptByText kept;
    return kept;
  }
  std::shared_ptr<const V> find(std::string_view text) const {
    if (budget_epoch() == 0 || epoch_ != budget_epoch()) return nullptr;
    // The same long text is asked for many times in a row: it is compared
    // before it is hashed.
    if (last_ != nullptr && last_->first == text) return last_->second;
    const auto found = values_.find(text);
    if (found == values_.end()) return nullptr;
    last_ = &*found;
    return found->second;
  }
  void keep(std::string_view text, std::shared_ptr<const V> value) {
    const size_t epoch = budget_epoch();
    if (epoch == 0 || budget_spent()) return;
    if (epoch_ != epoch) {
      let_go();
      epoch_ = epoch;
      at_verdict_end([] { here().let_go(); });
    }
    if (bytes_ + text.size() > kept_bytes_bound()) return;
    bytes_ += text.size();
    last_ = &*values_.emplace(std::string(text), std::move(value)).first;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  void let_go() {
    values_ = {};
    last_ = nullptr;
    bytes_ = 0;
    epoch_ = 0;
  }
  size_t epoch_ = 0;
  size_t bytes_ = 0;
  std::unordered_map<std::string, std::shared_ptr<const V>, Hash, std::equal_to<>> values_;
  mutable const std::pair<const std::string, std::shared_ptr<const V>>* last_ = nullptr;
};

}  // namespace remote::danger
