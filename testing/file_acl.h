// Access lists and extended attributes of test files, set and read with the
// system's own tools (setfacl, getfacl from Debian's acl package).
//   add_acl(path, "u:1002:rw,g:2003:r")        adds entries; false on failure
//   add_acl(folder, "u:1002:rw", true)         to the folder's default list
//   acl_text(path)                             getfacl's entries, one a line
//   attribute(path, "user.origin")             a value, "" when absent
#pragma once

#include <string>

namespace testing_support {

bool add_acl(const std::string& path, const std::string& entries, bool as_default = false);
std::string acl_text(const std::string& path);
std::string attribute(const std::string& path, const std::string& name);

}  // namespace testing_support
