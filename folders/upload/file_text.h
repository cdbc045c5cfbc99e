// One file's text as the upload sends it, read without following a link and
// without ever blocking on something that is not a regular file.
//   read_held(path, limit)   the whole content, or none when it cannot be read
//                            or is longer than the limit
//   text_pass(path, e, emit) reads the file in bounded pieces, decodes them as
//                            `e`, masks them (WindowMasker) and measures the
//                            masked text: its length, its SHA-256 and whether
//                            masking replaced anything; `emit`, when given,
//                            gets each masked piece as it is ready
//   raw_digest(hasher)       the 32 digest bytes
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/sha256.h"
#include "folders/upload/collect.h"
#include "folders/upload/decode.h"

namespace orvo::upload {

std::optional<std::string> read_held(const std::string& path, uint64_t limit);

// The first bytes of a file (at most three), or none.
std::optional<std::string> read_head(const std::string& path);

struct TextPass {
  enum class State { Text, Unreadable, NotText };
  State state = State::Unreadable;
  uint64_t size = 0;
  std::string digest;  // 32 bytes
  bool changed = false;
};

// Fails only with the error of `emit`.
Result<TextPass> text_pass(const std::string& path, Encoding encoding, const PieceSink* emit);

std::string raw_digest(util::Sha256& hasher);
std::string raw_digest_of(std::string_view bytes);

}  // namespace orvo::upload
