/*
 * Feeds two parsed answers through generated_files and checks the ids, names, sizes and order of
 * the result.
 */
#include "tui/files/generated.h"

#include <gtest/gtest.h>

#include "base/json/test_support.h"

namespace tui {
namespace {

using remote::json::test_support::parsed;

TEST(GeneratedFiles, NewestTurnFirstHandoversBeforeFiles) {
  TuiState s;
  // File 2 has no size and file 3 a fractional one; both read as 0. Handover 4 and view -1 fail
  // the block check, leaving only view 7.
  for (const char* answer : {R"({"files":[{"id":1,"name":"a","size":5},{"id":2,"name":"b"}]})",
                             R"({"files":[{"id":3,"name":"c","size":1.5}],"blocks":[
            {"type":"view","handover":5,"view_id":7},{"type":"view","handover":4,"view_id":8},
            {"type":"view","handover":5,"view_id":-1}]})"}) {
    TurnEntry t;
    t.answer = parsed(answer);
    s.transcript.emplace_back(std::move(t));
    // A notice after each turn shows that other entry kinds are skipped.
    s.transcript.emplace_back(NoticeEntry{"사이", 0});
  }
  EXPECT_EQ(generated_files(s),
            (std::vector<GeneratedFile>{
                {-7, "인수인계-지도-7.md", 0}, {3, "c", 0}, {2, "b", 0}, {1, "a", 5}}));
}

}  // namespace
}  // namespace tui
