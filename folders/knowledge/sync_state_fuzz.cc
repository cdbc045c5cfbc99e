// Fuzz target: the knowledge sync's state file. The input is read as the
// file's text (a state that reads is written and read back to the same
// state), then loaded as the file of a work folder, where records of paths
// the sync may not touch are dropped.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "folders/knowledge/state.h"
#include "folders/knowledge/state_store.h"

namespace {

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char name[] = "/tmp/sync_state_fuzz.XXXXXX";
  if (mkdtemp(name) == nullptr) std::abort();
  folder = name;
  if (std::system(("mkdir -p '" + folder + "/.orvo'").c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto state = remote::wire::parse_sync_state(text)) {
    const std::string written = remote::wire::write_sync_state(*state);
    const auto back = remote::wire::parse_sync_state(written);
    if (!back || !(*back == *state)) __builtin_trap();
  }

  const std::string path = folder + "/.orvo/sync.json";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  const bool whole = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !whole) return 0;
  std::vector<std::string> problems;
  const orvo::filesync::State loaded = orvo::filesync::load_state(folder, &problems);
  for (const auto& [p, base] : loaded.files)
    if (p.empty()) __builtin_trap();
  return 0;
}
