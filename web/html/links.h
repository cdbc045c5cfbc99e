// Link and image addresses in rendered Markdown.
//   resolve_link(value, page_address): the address a reader can follow:
//     nothing for an empty value or a javascript:, data: or vbscript: one;
//     "#…", mailto: and tel: as written; anything else joined to the page
//     address when there is one (as written when that fails or there is none).
//   resolution_base(page_address): the part of the page address that
//     resolve_link reads: all but its query and fragment, which no address
//     it resolves keeps ("#…" stays as written).
//   escape_address(address): spaces as "%20" and ")" as "%29", so the
//     address cannot end the Markdown link early.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace web::html {

std::optional<std::string> resolve_link(std::string_view value, std::string_view page_address);
std::string_view resolution_base(std::string_view page_address);
std::string escape_address(std::string_view address);

}  // namespace web::html
