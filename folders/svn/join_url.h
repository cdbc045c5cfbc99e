// The URL of a path below a Subversion URL:
//   join_url("svn://srv/r///", "")        -> "svn://srv/r"
//   join_url("svn://srv/r/", "a b/c%d")   -> "svn://srv/r/a%20b/c%25d"
// Letters, digits and - . _ ~ / + @ ! $ & ' ( ) * , ; = : stay; every other
// byte of the path's UTF-8 form is percent-encoded in upper-case hex.
#pragma once

#include <string>
#include <string_view>

namespace orvo::svn {

std::string join_url(std::string_view base, std::string_view path);

}  // namespace orvo::svn
