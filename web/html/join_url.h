// Joining a link reference to the address of the page it stands on.
//   join_url(base, reference): the reference itself when it carries a scheme
//     ("x://..."); otherwise the reference resolved against the base: a
//     "//host" reference takes the base's scheme, "#f" and "?q" replace the
//     base's fragment or query, "/p" the path, and a relative path the last
//     segment, with "." and ".." segments removed. Nothing for an empty
//     reference or a base without "://".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace web::html {

std::optional<std::string> join_url(std::string_view base, std::string_view reference);

}  // namespace web::html
