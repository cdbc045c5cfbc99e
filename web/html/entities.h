// Character references in HTML text.
//   decode_entities(text): every reference the table knows replaced; the `;`
//     after a name is optional, names are case-sensitive, and anything not
//     recognised stays as written.
//   lookup_entity(name): the replacement of one reference name (the part
//     between `&` and the optional `;`): "#65", "#x42" and 42 named ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace web::html {

std::string decode_entities(std::string_view text);
std::optional<std::string> lookup_entity(std::string_view name);

}  // namespace web::html
