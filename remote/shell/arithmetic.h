// The value of a shell arithmetic expression made of whole numbers alone:
//   arithmetic_value(text)  the text between "$((" and "))" (or "$[" and
//                           "]") read as the shell reads it: numbers in
//                           decimal, octal ("010"), hex ("0x1f") and any
//                           base from 2 to 64 ("8#17"); unary + - ~ !;
//                           binary ** * / % + - << >> < <= > >= == != & ^ |
//                           with the shell's order and brackets; nothing for
//                           anything else (a name, an assignment, && || ?:
//                           and the comma), a digit its base lacks, a
//                           division by zero, a shift past 63 or a value past
//                           64 bits
#pragma once

#include <optional>
#include <string_view>

namespace remote::danger {

std::optional<long long> arithmetic_value(std::string_view text);

}  // namespace remote::danger
