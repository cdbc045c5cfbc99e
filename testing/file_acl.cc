/*
 * Runs the ACL tools as child processes and judges them by exit code, but asks the kernel directly
 * for an attribute.
 */
#include "testing/file_acl.h"

#include <sys/xattr.h>

#include "testing/process.h"

namespace testing_support {

bool add_acl(const std::string& path, const std::string& entries, bool as_default) {
  std::vector<std::string> args;
  if (as_default) args.push_back("-d");
  args.insert(args.end(), {"-m", entries, path});
  return run_process("/usr/bin/setfacl", args).code == 0;
}

std::string acl_text(const std::string& path) {
  const ProcessResult r =
      run_process("/usr/bin/getfacl", {"--omit-header", "--absolute-names", path});
  return r.code == 0 ? r.out : "getfacl failed: " + r.err;
}

std::string attribute(const std::string& path, const std::string& name) {
  // A value over 4096 bytes makes the call fail and reads as "". A symlink's own attribute is
  // read, not its target's.
  char buf[4096];
  const ssize_t n = ::lgetxattr(path.c_str(), name.c_str(), buf, sizeof buf);
  return n < 0 ? "" : std::string(buf, static_cast<size_t>(n));
}

}  // namespace testing_support
