// One file's text as the upload sends it, read from a regular file the
// caller opened (open_file.h); every read starts at the file's beginning, so
// one descriptor serves all the passes over it.
//   read_held(fd, size, limit)  the whole content, or none when it cannot be
//                               read or is longer than the limit; `size` is
//                               what the file measured when it was opened
//   read_head(fd)               the first bytes (at most three), or none
//   text_pass(fd, e, own, emit) reads the file in bounded pieces, decodes them
//                               as `e`, masks them (WindowMasker, then the
//                               program's own secrets) and measures the
//                               masked text: its length, its SHA-256 and
//                               whether masking replaced anything; `emit`,
//                               when given, gets each masked piece as it is
//                               ready
//   raw_digest(hasher)          the 32 digest bytes
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/sha256.h"
#include "folders/upload/collect.h"
#include "folders/upload/decode.h"

namespace orvo::upload {

std::optional<std::string> read_held(int fd, uint64_t size, uint64_t limit);

std::optional<std::string> read_head(int fd);

struct TextPass {
  enum class State { Text, Unreadable, NotText };
  State state = State::Unreadable;
  uint64_t size = 0;
  std::string digest;  // 32 bytes
  bool changed = false;
};

// Fails only with the error of `emit`.
Result<TextPass> text_pass(int fd, Encoding encoding, const std::vector<std::string>& own,
                           const PieceSink* emit);

std::string raw_digest(util::Sha256& hasher);
std::string raw_digest_of(std::string_view bytes);

}  // namespace orvo::upload
