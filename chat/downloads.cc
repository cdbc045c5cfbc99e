/*
 * Checks a proposed file name and writes the bytes to a newly created file, so a file already
 * there keeps its content. A download runs from the server fetch to the name check and then to the
 * exclusive create, so the name is judged only once the bytes have arrived. A refused name is a
 * normal result with a flag, while failed requests and system calls come back as errors. The chat
 * command picks the file by its number in the shared chat state and prints one line about the
 * outcome.
 */
#include "chat/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fd.h"
#include "base/utf8.h"
#include "chat/state.h"
#include "client/download.h"

namespace orvo::chat {
namespace {

constexpr size_t kMaxNameChars = 100;
constexpr unsigned kMaxTries = 100;

bool is_device_name(std::string_view name) {
  // Only the part before the first dot counts: "Aux.tar.gz" gives "aux". Without a dot, find
  // returns npos and substr takes the whole name.
  const std::string stem = utf8::ascii_lower(name.substr(0, name.find('.')));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  // The size test comes first so that stem[3] exists; "COM10" has five characters and passes.
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
         stem[3] >= '0' && stem[3] <= '9';
}

std::string error_text(int err) {
  return std::strerror(err);
}

}  // namespace

bool has_forbidden_name_char(std::string_view name) {
  return name.find_first_of("\"*/:<>?\\|") != std::string_view::npos;
}

bool download_name_refused(std::string_view name) {
  // The leading dot test also catches "..".
  if (name.empty() || utf8::length(name) > kMaxNameChars || name.starts_with('.')) return true;
  if (name.ends_with(' ') || name.ends_with('.')) return true;
  // Tab and line feed too: display cleaning lets them through, a file name
  // must not hold them.
  if (utf8::has_control_or_hidden(name) || !utf8::is_valid(name)) return true;
  return has_forbidden_name_char(name) || is_device_name(name);
}

Result<Saved> save_download_in(const std::string& folder, std::string_view name,
                               std::string_view bytes) {
  if (download_name_refused(name)) return Saved{.refused = true, .path = {}};
  const std::string prefix = folder.empty() || folder == "." ? "" : folder + "/";
  for (unsigned n = 1; n <= kMaxTries; ++n) {
    std::string file(name);
    // The number goes in front, which keeps the extension: "a.zip" becomes "2-a.zip".
    if (n > 1) file = std::to_string(n) + "-" + file;
    const std::string path = prefix + file;
    // O_EXCL makes the test for a taken name and the creation one step, so no other process can
    // create the file in between.
    fdio::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid()) {
      // Only a taken name leads to another try; other errors, such as a missing folder, return at
      // once.
      if (errno == EEXIST && n < kMaxTries) continue;
      return fail(Error(error_text(errno)).context("파일을 만들지 못했습니다: " + path));
    }
    if (int err = fdio::write_all(fd.get(), bytes); err != 0) {
      return fail(Error(error_text(err)).context("파일을 쓰지 못했습니다: " + path));
    }
    // release() gives up ownership first, so the destructor does not close the descriptor again.
    // The result matters because some file systems report a write error only at close.
    if (::close(fd.release()) != 0) {
      return fail(Error(error_text(errno)).context("파일을 쓰지 못했습니다: " + path));
    }
    return Saved{.refused = false, .path = path};
  }
  return fail("파일을 만들지 못했습니다");  // not reached: the last try returns
}

Result<Saved> save_download(std::string_view name, std::string_view bytes) {
  return save_download_in(".", name, bytes);
}

Result<Saved> download_answer_file(const client::Client& c, int64_t namespace_id, int64_t file_id,
                                   std::string_view name) {
  const std::string ns = "/api/namespaces/" + std::to_string(namespace_id);
  // The negated id as unsigned, so that the lowest id has a value too.
  const std::string path =
      file_id >= 0 ? ns + "/files/" + std::to_string(file_id)
                   : ns + "/exports/view-md/" + std::to_string(0 - static_cast<uint64_t>(file_id));
  const std::string bytes = ORVO_TRY(client::download_bytes(c, path));
  return save_download(name, bytes);
}

std::string saved_line(const Saved& saved) {
  if (saved.refused) return "이 파일 이름은 쓸 수 없어 다운로드하지 않았습니다.";
  return "다운로드했습니다: " + saved.path;
}

Result<void> save_command(ChatState& state, uint64_t number) {
  // Zero must be caught before the subtraction below, where it would wrap.
  if (number == 0 || number > state.answer_files.size()) {
    print_line(state, "그 번호의 파일이 없습니다.");
    return {};
  }
  const AnswerFile& file = state.answer_files[number - 1];
  const Saved saved =
      ORVO_TRY(download_answer_file(*state.client, state.namespace_id, file.id, file.name));
  print_line(state, saved_line(saved));
  return {};
}

}  // namespace orvo::chat
