// Character references in HTML text.
//   decode_entities(text): every reference the table knows replaced; the `;`
//     after a name is optional, names are case-sensitive, and anything not
//     recognised stays as written.
//   decode_entities_in_place(data, size): the same over the text where it
//     stands (no replacement is longer than its reference); the new size.
//   lookup_entity(name): the replacement of one reference name (the part
//     between `&` and the optional `;`): "#65", "#x42" and 42 named ones.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace web::html {

std::string decode_entities(std::string_view text);
size_t decode_entities_in_place(char* data, size_t size);
std::optional<std::string> lookup_entity(std::string_view name);

}  // namespace web::html
