// Counts what the text masker replaces over real files, to compare two builds
// of the masker on the same input.
//
//   mask_corpus [--spots FILE] [--files LIST] [FOLDER...]
//
// Reads every regular file under the folders (links are not followed), or the
// paths listed one per line in LIST, skips files over 8 MiB and those with a
// NUL byte in their first 8192 bytes (binary), masks each with mask_text and
// prints the number of files read, their bytes and the masked spots (the
// replacements counted). With --spots, every line of a masked text that holds
// a marker is written to FILE as "path:line: text", in path order, so that
// two runs can be compared with diff.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "mask/text.h"

namespace {

namespace fs = std::filesystem;

constexpr uintmax_t kLargest = uintmax_t{8} << 20;
constexpr size_t kBinaryProbe = 8192;

void list_folder(const fs::path& folder, std::vector<std::string>& out) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& e = *it;
    std::error_code st;
    if (e.is_symlink(st) || !e.is_regular_file(st)) continue;
    out.push_back(e.path().string());
  }
}

bool read_file(const std::string& path, std::string& bytes) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || size > kLargest) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = std::move(s).str();
  return bytes.substr(0, kBinaryProbe).find('\0') == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  std::string spots_path, list_path;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--spots" && i + 1 < argc) {
      spots_path = argv[++i];
    } else if (a == "--files" && i + 1 < argc) {
      list_path = argv[++i];
    } else {
      folders.emplace_back(a);
    }
  }
  std::vector<std::string> files;
  if (!list_path.empty()) {
    std::ifstream in(list_path);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) files.push_back(line);
  }
  for (const std::string& f : folders) list_folder(f, files);
  std::ranges::sort(files);

  std::ofstream spots;
  if (!spots_path.empty()) spots.open(spots_path, std::ios::binary);
  size_t read = 0, masked_files = 0, total_spots = 0;
  uintmax_t bytes_read = 0;
  std::string bytes;
  for (const std::string& path : files) {
    if (!read_file(path, bytes)) continue;
    ++read;
    bytes_read += bytes.size();
    const mask::Masked m = mask::mask_text(bytes);
    if (m.count == 0) continue;
    ++masked_files;
    total_spots += m.count;
    if (!spots.is_open()) continue;
    size_t line = 1;
    for (size_t at = 0; at < m.text.size();) {
      size_t end = m.text.find('\n', at);
      if (end == std::string::npos) end = m.text.size();
      const std::string_view text = std::string_view(m.text).substr(at, end - at);
      if (text.find("[MASKED:") != std::string_view::npos)
        spots << path << ':' << line << ": " << text << '\n';
      at = end + 1;
      ++line;
    }
  }
  std::printf("files %zu, bytes %ju, files masked %zu, masked spots %zu\n", read, bytes_read,
              masked_files, total_spots);
  return 0;
}
