// A POSIX command line cut into statements and each statement into the stages
// of its pipeline, by one pass over the raw text: for the checks that follow
// what one command hands the next ("pgrep node | xargs kill").
//   split_statements(text, ends)
//                           the statements, each the list of its stage texts;
//                           `ends`, when given, gets beside each the operator
//                           that ends it ("&&", "||", ";", "&", a line break,
//                           or "" at the text's end)
// Statements end at a line feed, ';', "&&", "||" and a single '&' (not the
// one of a redirection such as "2>&1" or "&>"); stages end at a single '|'
// ("|&" too). Quotes, backslash escapes, parentheses and backquotes hide the
// separators inside them and stay in the texts; only separators disappear.
// A comment (a '#' that begins a word, to the line's end) is dropped: its
// quotes hide nothing.
// Stages of white space alone are dropped, and statements without stages.
// A line break after "for NAME" or "select NAME" that the shell reads on
// over to the loop's "in" ends nothing.
//   split_kept(text)      the same with their ends, a long text's kept for the
//                         verdict open on the thread, which splits the line
//                         and the line spelled out for several readings
//   in_follows(chars, i)  from i, past white space and comments, where an
//                         "in" word begins (none: another word or the end)
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote {

using Statement = std::vector<std::string>;  // its stage texts, in order

std::vector<Statement> split_statements(std::string_view text,
                                        std::vector<std::string>* ends = nullptr);

struct SplitText {
  std::vector<Statement> statements;
  std::vector<std::string> ends;
};

std::shared_ptr<const SplitText> split_kept(std::string_view text);

std::optional<size_t> in_follows(const std::vector<char32_t>& chars, size_t i);

}  // namespace remote
