// The value of a shell arithmetic expression made of whole numbers alone:
//   arithmetic_value(text)  the text between "$((" and "))" read with
//                           + - * / %, unary signs and brackets, as the
//                           shell reads it; nothing for anything else (a
//                           name, another operator, a number the shell may
//                           read as octal or hex), a division by zero or a
//                           value past 64 bits
#pragma once

#include <optional>
#include <string_view>

namespace remote::danger {

std::optional<long long> arithmetic_value(std::string_view text);

}  // namespace remote::danger
