#include "remote/shell/reading_budget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace remote::danger {
namespace {

TEST(ReadingBudget, DrawsUntilSpentAndStaysSpent) {
  // With none open, nothing is counted.
  EXPECT_TRUE(draw(size_t{1} << 40));
  EXPECT_FALSE(budget_spent());
  {
    ReadingBudget budget(0);
    EXPECT_TRUE(draw(1000));
    EXPECT_FALSE(budget.spent());
    EXPECT_FALSE(draw(size_t{1} << 40));
    EXPECT_TRUE(budget.spent());
    EXPECT_TRUE(budget.unread());
    EXPECT_TRUE(budget_spent());
    // What is left is not handed out once the budget ran out.
    EXPECT_FALSE(draw(1));
  }
  EXPECT_FALSE(budget_spent());
  EXPECT_TRUE(draw(1));
}

TEST(ReadingBudget, AVerdictInsideAVerdictDrawsOnTheOuterOne) {
  ReadingBudget outer(0);
  {
    ReadingBudget inner(size_t{1} << 30);
    // The inner one opens nothing: its larger size gives no more.
    EXPECT_FALSE(draw(size_t{1} << 38));
    EXPECT_TRUE(inner.spent());
  }
  // Closing the inner one leaves the outer one open and spent.
  EXPECT_TRUE(outer.spent());
  EXPECT_FALSE(draw(1));
}

TEST(ReadingBudget, AReadingPastItsOwnBoundLeavesTheLineUnreadNotSpent) {
  ReadingBudget budget(10);
  EXPECT_TRUE(draw(10));
  leave_unread();
  EXPECT_TRUE(budget.unread());
  // The other readings go on.
  EXPECT_FALSE(budget.spent());
  EXPECT_TRUE(draw(1));
}

TEST(ReadingBudget, GrowsWithTheLine) {
  // A line eight times longer may draw about eight times as much.
  size_t small = 0, large = 0;
  {
    ReadingBudget budget(16 * 1024);
    while (draw(4096)) small += 4096;
  }
  {
    ReadingBudget budget(128 * 1024);
    while (draw(4096)) large += 4096;
  }
  EXPECT_GT(large, 5 * small);
  EXPECT_LT(large, 9 * small);
}

}  // namespace
}  // namespace remote::danger

namespace remote::danger {
namespace {

TEST(KeptByText, AVerdictKeepsItsTextsUntilItEndsAndNoMoreThanAMebibyte) {
  auto& kept = KeptByText<int>::here();
  kept.keep("outside", std::make_shared<const int>(1));
  EXPECT_EQ(kept.find("outside"), nullptr);
  const auto value = std::make_shared<const int>(2);
  {
    ReadingBudget verdict(0);
    kept.keep("a", value);
    ASSERT_NE(kept.find("a"), nullptr);
    EXPECT_EQ(*kept.find("a"), 2);
    EXPECT_EQ(kept.find("b"), nullptr);
    // 1 MiB of text in all: what comes past it is not kept.
    const std::string big(1024 * 1024 - 1, 'x');
    kept.keep(big, value);
    EXPECT_NE(kept.find(big), nullptr);
    kept.keep("c", value);
    EXPECT_EQ(kept.find("c"), nullptr);
  }
  // Let go as the verdict ended: the next finds nothing of it.
  EXPECT_EQ(value.use_count(), 1);
  ReadingBudget next(0);
  EXPECT_EQ(kept.find("a"), nullptr);
  // What a spent budget cut short is not kept.
  EXPECT_FALSE(draw(size_t{1} << 40));
  kept.keep("d", value);
  EXPECT_EQ(kept.find("d"), nullptr);
}

// A trial that runs the budget out gives back what it drew: the verdict
// goes on as before it. One that ends within it keeps what it drew.
TEST(BudgetTrial, ATrialCutShortGivesBackWhatItDrew) {
  ReadingBudget verdict(0);
  ASSERT_TRUE(draw(10));
  {
    const BudgetTrial trial;
    EXPECT_TRUE(draw(5));
    leave_unread();
    EXPECT_FALSE(draw(size_t{1} << 40));
    EXPECT_TRUE(trial.spent());
  }
  EXPECT_FALSE(budget_spent());
  EXPECT_FALSE(verdict.unread());
  EXPECT_EQ(drawn(), 10u);
  {
    const BudgetTrial trial;
    EXPECT_TRUE(draw(5));
    EXPECT_FALSE(trial.spent());
  }
  EXPECT_EQ(drawn(), 15u);
  // Once spent outside any trial, the budget stays spent.
  EXPECT_FALSE(draw(size_t{1} << 40));
  { const BudgetTrial trial; }
  EXPECT_TRUE(budget_spent());
}

int t_ended = 0;

TEST(ReadingBudget, WhatRunsAtAVerdictsEndRunsOnceAsItEnds) {
  t_ended = 0;
  const auto end = [] { ++t_ended; };
  at_verdict_end(end);
  EXPECT_EQ(t_ended, 1);  // with none open, at once
  {
    ReadingBudget verdict(0);
    at_verdict_end(end);
    at_verdict_end(end);
    {
      ReadingBudget inner(0);  // the outer one's
      at_verdict_end(end);
    }
    EXPECT_EQ(t_ended, 1);
  }
  EXPECT_EQ(t_ended, 2);
  { ReadingBudget next(0); }
  EXPECT_EQ(t_ended, 2);
}

}  // namespace
}  // namespace remote::danger
