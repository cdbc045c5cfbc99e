#include "remote/danger/written_names.h"

#include <gtest/gtest.h>

#include "remote/shell/parse_sh.h"

namespace remote::danger {
namespace {

TEST(WrittenNames, OnlyANameReadAndNeverWrittenHoldsWhatTheScriptInherits) {
  struct Case {
    const char* text;
    bool read_again;
    bool may_write;
  };
  const Case cases[] = {
      {"$CC -c \"$f\"; ${CC} x; echo ${#CC} ${!CC}", false, false},
      // Written by an assignment, a loop, read, an element, an export.
      {"CC=$1; $CC x", false, true},
      {"for CC; do $CC; done", false, true},
      {"read CC; $CC", false, true},
      {"CC[0]=x; $CC", false, true},
      {"export CC; $CC", false, true},
      // A name made as the script runs may be any name.
      {"n=CC; read \"$n\"; $CC", false, true},
      {"printf -v \"$n\" %s \"$1\"; $CC", false, true},
      {"declare \"$n=$1\"; $CC", false, true},
      {"builtin read \"$n\"; $CC", false, true},
      {"export CFLAGS=\"$CFLAGS -O2\"; $CC", false, false},
      // A script read again may be handed anything by the line around it.
      {"$CC x", true, true},
  };
  for (const Case& c : cases) {
    const WrittenNames written(c.text, parse_sh_new(c.text), c.read_again);
    EXPECT_EQ(written.may_write("CC"), c.may_write) << c.text;
  }
  const WrittenNames none("$CCX; $XCC; $CC_1", parse_sh_new("$CCX; $XCC; $CC_1"), false);
  EXPECT_FALSE(none.may_write("CC"));
  EXPECT_TRUE(none.may_write("1"));
}

}  // namespace
}  // namespace remote::danger
