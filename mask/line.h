// One line of a text as masking the whole text shows it, found by masking no
// more than the stretch around it (see zones.h), so that a caller who wants
// one line of a long text need not mask all of it.
//   masked_line(text, begin): the line of the masked text that stands for
//     the line beginning at byte `begin`, without its line end ("\n" or
//     "\r\n"). A line that a secret took in whole (a private key's body, a
//     value running over several lines) is shown as the masked line where
//     that secret's marker stands: never a piece of the secret.
// The text must be valid UTF-8 and `begin` the start of one of its lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mask {

std::string masked_line(std::string_view text, size_t begin);

}  // namespace mask
