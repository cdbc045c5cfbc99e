// The value of a shell arithmetic expression made of whole numbers alone:
//   arithmetic_value(text)  the text between "$((" and "))" (or "$[" and
//                           "]") read as the shell reads it: numbers in
//                           decimal, octal ("010"), hex ("0x1f") and any
//                           base from 2 to 64 ("8#17"); unary + - ~ !;
//                           binary ** * / % + - << >> < <= > >= == != & ^ |
//                           && || and "C ? A : B" with the shell's order and
//                           brackets, 64 bits wide and wrapping as the shell
//                           does ("2**64-1" is -1); a branch the shell does
//                           not work out ("0 && 1/0") is read but not worked
//                           out. Nothing for anything else (a name, an
//                           assignment, the comma), a digit its base lacks,
//                           a division by zero, a shift past 63 or a
//                           negative power
//   arithmetic_assignment(text)
//                           the variable an assignment that is the whole
//                           text writes ("x=1", "x -= 2", "x<<=1") and an
//                           expression of the value it gets ("1", "x-(2)",
//                           "x<<(1)"); nothing for any other text
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace remote::danger {

std::optional<long long> arithmetic_value(std::string_view text);
std::optional<std::pair<std::string, std::string>> arithmetic_assignment(std::string_view text);

}  // namespace remote::danger
