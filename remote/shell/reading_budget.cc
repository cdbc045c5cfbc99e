#include "remote/shell/reading_budget.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace remote::danger {
namespace {

// Units drawn in all (about a byte read each), per byte of the line and
// for any line: the scripts of this system draw under half of it, and a
// verdict at its end has taken well under a second.
constexpr size_t kUnitsPerByte = 1024;
constexpr size_t kUnitsForAnyLine = 1024 * 1024;

struct Budget {
  bool open = false;
  bool spent = false;
  bool unread = false;
  size_t left = 0;
  size_t drawn = 0;
  size_t epoch = 0;
  size_t line = 0;
};

thread_local Budget t_budget;
thread_local size_t t_last_drawn = 0;
thread_local size_t t_epochs = 0;
// What runs as the open verdict ends, each once.
thread_local std::vector<void (*)()> t_at_end;

}  // namespace

ReadingBudget::ReadingBudget(size_t line_size) {
  if (t_budget.open) return;
  owner_ = true;
  t_budget = Budget{};
  t_budget.open = true;
  t_budget.epoch = ++t_epochs;
  t_budget.left = line_size * kUnitsPerByte + kUnitsForAnyLine;
  t_budget.line = line_size;
}

ReadingBudget::~ReadingBudget() {
  if (!owner_) return;
  t_last_drawn = t_budget.drawn;
  t_budget = Budget{};
  for (void (*end)() : std::exchange(t_at_end, {})) end();
}

bool ReadingBudget::spent() const {
  return t_budget.spent;
}

bool ReadingBudget::unread() const {
  return t_budget.spent || t_budget.unread;
}

BudgetTrial::BudgetTrial()
    : was_spent_(t_budget.spent),
      was_unread_(t_budget.unread),
      left_(t_budget.left),
      drawn_(t_budget.drawn) {}

BudgetTrial::~BudgetTrial() {
  if (!t_budget.open || was_spent_ || !t_budget.spent) return;
  t_budget.spent = false;
  t_budget.unread = was_unread_;
  t_budget.left = left_;
  t_budget.drawn = drawn_;
}

size_t kept_bytes_bound() {
  // A long line's readings keep its texts, each a few times its size.
  constexpr size_t kKeptPerByte = 32;
  constexpr size_t kKeptForAnyLine = 1024 * 1024;
  return t_budget.line * kKeptPerByte + kKeptForAnyLine;
}

bool BudgetTrial::spent() const {
  return budget_spent();
}

bool draw(size_t units) {
  if (!t_budget.open) return true;
  if (t_budget.spent) return false;
  if (units > t_budget.left) {
    t_budget.spent = true;
    t_budget.left = 0;
    return false;
  }
  t_budget.left -= units;
  t_budget.drawn += units;
  return true;
}

bool budget_open() {
  return t_budget.open;
}

bool budget_spent() {
  return t_budget.open && t_budget.spent;
}

void leave_unread() {
  if (t_budget.open) t_budget.unread = true;
}

size_t budget_epoch() {
  return t_budget.epoch;
}

void at_verdict_end(void (*end)()) {
  if (!t_budget.open) return end();
  if (std::ranges::find(t_at_end, end) == t_at_end.end()) t_at_end.push_back(end);
}

size_t drawn() {
  return t_budget.open ? t_budget.drawn : t_last_drawn;
}

}  // namespace remote::danger
