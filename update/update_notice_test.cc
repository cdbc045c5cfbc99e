/*
 * Checks the once-per-version notice against real files in a temporary folder, both when the
 * record can be written and when it cannot.
 */
#include "update/update_notice.h"

#include <gtest/gtest.h>

#include "testing/process.h"

namespace orvo::update {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

TEST(NoticeOncePerVersion, RecordedPerKindInTheConfigurationFolder) {
  TempDir dir;
  const std::string config = dir.file("conf/orvo");  // made on the first notice
  EXPECT_TRUE(should_notify_version_in(config, NoticeKind::Cli, "1.2.0"));
  EXPECT_EQ(read_file(config + "/update-notified-cli"), "1.2.0");
  EXPECT_FALSE(should_notify_version_in(config, NoticeKind::Cli, "1.2.0"));
  EXPECT_TRUE(should_notify_version_in(config, NoticeKind::Desktop, "1.2.0"))
      << "the desktop client keeps its own record";
  EXPECT_EQ(read_file(config + "/update-notified-desktop"), "1.2.0");

  // The new version replaces the old one in the file, which holds one version and no history.
  EXPECT_TRUE(should_notify_version_in(config, NoticeKind::Cli, "1.3.0"));
  EXPECT_EQ(read_file(config + "/update-notified-cli"), "1.3.0");

  // Written by hand with blanks and a line end, which the function itself does not add.
  dir.write("conf/orvo/update-notified-cli", "  1.4.0\r\n");
  EXPECT_FALSE(should_notify_version_in(config, NoticeKind::Cli, "1.4.0"))
      << "the record is compared trimmed";
  EXPECT_TRUE(should_notify_version_in(config, NoticeKind::Cli, "1.4"))
      << "but the version itself must match exactly";
}

TEST(NoticeOncePerVersion, AFolderThatCannotBeWrittenShowsTheNoticeEveryTime) {
  TempDir dir;
  // A plain file stands where the parent folder should be, so the configuration folder cannot be
  // made, even by a user with full rights.
  dir.write("plain", "a file, not a folder");
  const std::string config = dir.file("plain/orvo");
  EXPECT_TRUE(should_notify_version_in(config, NoticeKind::Cli, "2.0.0"));
  EXPECT_TRUE(should_notify_version_in(config, NoticeKind::Cli, "2.0.0"));
}

}  // namespace
}  // namespace orvo::update
