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
//   KeptReadings<K, V, N>  the last N readings a verdict made of long texts,
//                        for its readings that ask for the same text again:
//                        a verdict finds only its own, so none depends on
//                        what was judged before it on the thread; outside a
//                        verdict nothing is kept
#pragma once

#include <cstddef>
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

bool draw(size_t units);
bool budget_open();
bool budget_spent();
void leave_unread();
size_t drawn();
size_t budget_epoch();
void at_verdict_end(void (*end)());

template <class Key, class Value, size_t N>
class KeptReadings {
 public:
  template <class Lookup>
  const Value* find(const Lookup& key) const {
    if (budget_epoch() == 0) return nullptr;
    for (const Kept& kept : kept_)
      if (kept.epoch == budget_epoch() && kept.key == key) return &kept.value;
    return nullptr;
  }
  // A reading the budget cut short is not kept.
  void keep(Key key, Value value) {
    if (budget_epoch() == 0 || budget_spent()) return;
    if (kept_.size() == N) kept_.erase(kept_.begin());
    kept_.push_back({budget_epoch(), std::move(key), std::move(value)});
  }

 private:
  struct Kept {
    size_t epoch = 0;
    Key key;
    Value value;
  };
  std::vector<Kept> kept_;
};

}  // namespace remote::danger
