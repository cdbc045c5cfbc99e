/*
 * Checks the parser on a table of texts, then the file reader on temporary files. The table varies
 * one field at a time around a valid entry, to show which faults reject the text and which merely
 * drop the root or UUID.
 */
#include "folders/svn/entries.h"

#include <gtest/gtest.h>

#include "folders/svn/test_print.h"
#include "testing/process.h"

namespace orvo::svn {
namespace {

using remote::SvnInfo;

const std::string kUuid = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

TEST(ParseEntries, TheFolderOwnEntry) {
  const std::string head = "\n\ndir\n7\n";
  struct Case {
    std::string name;
    std::string text;
    std::optional<SvnInfo> info;
  } cases[] = {
      {"url, root and uuid", "10" + head + "svn://h/r/t\nsvn://h/r\n\n\n" + kUuid + "\n",
       SvnInfo{"svn://h/r/t", "svn://h/r", kUuid}},
      {"carriage returns and blanks are trimmed",
       "8\r\n\r\ndir\r\n7\r\n  svn://h/r/t \r\nsvn://h/r\r\n" + kUuid + "\r\n",
       SvnInfo{"svn://h/r/t", "svn://h/r", kUuid}},
      {"the first entry ends at a form feed",
       "10" + head + "svn://h/r/t\n\f\n" + kUuid + "\nsvn://x\n",
       SvnInfo{"svn://h/r/t", std::nullopt, std::nullopt}},
      {"a sixth line without :// only leaves the root out",
       "+11" + head + "svn://h/r/t\n/h/r\n" + kUuid, SvnInfo{"svn://h/r/t", std::nullopt, kUuid}},
      {"five lines are enough", "4" + head + "svn://h/r/t",
       SvnInfo{"svn://h/r/t", std::nullopt, std::nullopt}},
      {"the format of the database era", "12" + head + "svn://h/r/t\nsvn://h/r\n", std::nullopt},
      {"a fifth line without ://", "10" + head + "h/r/t\nsvn://h/r\n", std::nullopt},
      {"four lines", "10" + head, std::nullopt},
      {"a lone plus", "+" + head + "svn://h/r/t\n", std::nullopt},
      {"a minus", "-1" + head + "svn://h/r/t\n", std::nullopt},
      {"past 32 bits", "4294967306" + head + "svn://h/r/t\n", std::nullopt},
      {"not a number", "ten" + head + "svn://h/r/t\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_entries(c.text), c.info) << c.name;
}

TEST(ReadEntries, OnlyTheFirst64KiBOfARegularFile) {
  testing_support::TempDir dir;
  // The entry is 20 bytes long, so after 65,536 newlines the UUID starts at byte 65,556, past the
  // limit.
  const std::string entry = "10\n\ndir\n7\nsvn://h/r\n";
  // The stray byte is replaced on a line of its own and does not hide the UUID below it.
  EXPECT_EQ(read_entries(dir.write("plain", entry + "\xff\n" + kUuid))->uuid, kUuid);
  // The uuid behind the cut is not seen.
  EXPECT_EQ(read_entries(dir.write("long", entry + std::string(65536, '\n') + kUuid))->uuid,
            std::nullopt);
  EXPECT_EQ(read_entries(dir.file("missing")), std::nullopt);
  // A folder can be opened for reading, so it is the file type check that gives none here.
  EXPECT_EQ(read_entries(dir.path()), std::nullopt);
}

}  // namespace
}  // namespace orvo::svn
