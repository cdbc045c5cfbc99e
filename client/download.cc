/*
 * Fetches server files over HTTP, either into a string or onto disk. Both entry points check the
 * path, then hand transfer() a reader whose head() decides from the status whether a body is
 * wanted and whose data() takes the pieces. A reader that stops a transfer itself leaves no
 * transport failure behind, so its own verdict has to be looked at before the result counts as
 * success. On disk, the bytes reach the target only through commit(), the last step; on earlier
 * exits the reader's destructor cleans up.
 */
#include "client/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/utf8.h"

namespace orvo::client {
namespace {

// Tries run from 0 to 20 inclusive, so 21 names are attempted before giving up.
constexpr unsigned kLastTry = 20;

Error download_status_error(uint16_t status) {
  return Error("다운로드하지 못했습니다(응답 코드 " + std::to_string(status) + ")");
}

// The error number comes in as an argument because later calls may overwrite errno.
Error io_error(std::string_view line, int err) {
  return Error(std::strerror(err)).context(std::string(line));
}

// Keeps a 2xx body up to the limit; another status stops at the head.
class BytesReader final : public CollectingReader {
 public:
  using CollectingReader::CollectingReader;
  bool head(const AnswerHead& h) override { return h.status >= 200 && h.status <= 299; }
};

// Writes a 200 body into a new temporary file beside the target.
class FileReader final : public BodyReader {
 public:
  FileReader(const std::string& target, uint64_t limit, std::optional<uint64_t> announced)
      : target_(target), limit_(limit), announced_(announced) {}
  // Covers the early returns of download_to_file. After commit() has renamed the file, or failed
  // to, there is no descriptor or name left and this does nothing.
  ~FileReader() override { discard(); }

  bool head(const AnswerHead& h) override {
    if (h.status != 200) return false;
    for (unsigned n = 0; n <= kLastTry; ++n) {
      temp_ = download_temp_path(target_, n);
      // O_EXCL makes an existing name fail with EEXIST instead of being overwritten. The 0600 mode
      // survives the rename, so the finished target is readable by its owner only.
      fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd_ >= 0) return true;
      // Only a taken name is worth another try; a missing folder or a denied permission would fail
      // the same way for the next name.
      if (errno != EEXIST || n == kLastTry) break;
    }
    error_ = io_error("저장할 파일을 만들지 못했습니다", errno);
    // No file was created under this name, and it may belong to someone else: left set, discard()
    // would unlink it.
    temp_.clear();
    return false;
  }

  bool data(std::string_view piece) override {
    // The total never passes the announced size: the piece that would is refused.
    if (announced_ && piece.size() > *announced_ - total_) {
      error_ = Error("받은 파일이 서버가 알려 준 크기(" + std::to_string(*announced_) +
                     " 바이트)보다 커서 받기를 멈췄습니다");
      return false;
    }
    // total_ never exceeds limit_, so the subtraction cannot wrap, whereas adding the piece to
    // total_ could with kNoLimit. A piece that crosses the limit is refused whole, not trimmed.
    if (piece.size() > limit_ - total_) {
      error_ = Error("파일이 너무 큽니다(" + std::to_string(limit_ / 1048576) + "MB 까지)");
      return false;
    }
    total_ += piece.size();
    // write() may take only part of the piece; the loop goes on with the rest.
    while (!piece.empty()) {
      const ssize_t w = ::write(fd_, piece.data(), piece.size());
      if (w < 0 && errno == EINTR) continue;
      // A write of zero bytes sets no errno, so it is reported as EIO instead of looping forever.
      if (w <= 0) {
        error_ = Error(std::strerror(w < 0 ? errno : EIO));
        return false;
      }
      piece.remove_prefix(static_cast<size_t>(w));
    }
    return true;
  }

  // Closes the file and moves it over the target.
  Result<uint64_t> commit() {
    // Flushed before the rename, so that the target's name is not given to data that has yet to
    // reach the disk.
    const bool synced = ::fsync(fd_) == 0;
    const int err = errno;
    // close() stands first so that it runs even when fsync failed; the saved err then still holds
    // the fsync error.
    const bool closed = ::close(fd_) == 0 && synced;
    fd_ = -1;
    // temp_ is still set here, so the destructor removes the file.
    if (!closed) return fail(Error(std::strerror(synced ? errno : err)));
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    // The temporary file stays where it is when the rename fails.
    temp_.clear();
    if (ec) return fail(Error(ec.message()).context("저장한 파일의 이름을 바꾸지 못했습니다"));
    return total_;
  }

  // Removes the temporary file of a failed download; failures are ignored.
  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
  }

  // Set when the reader itself ends the transfer; download_to_file reads it afterwards.
  std::optional<Error> error_;

 private:
  std::string target_;
  uint64_t limit_;
  std::optional<uint64_t> announced_;
  uint64_t total_ = 0;
  std::string temp_;
  int fd_ = -1;
};

}  // namespace

// For "/d/a.gz" and process 42, try 0 gives "/d/.a.gz.42.part" and try 1 "/d/.a.gz.42-1.part".
// Staying in the target's folder keeps the rename within one directory. Only the temporary name is
// made valid UTF-8; the target keeps its bytes.
std::string download_temp_path(const std::string& target, unsigned n) {
  const std::filesystem::path p(target);
  const std::string name = utf8::make_valid(p.filename().string());
  std::string file = "." + name + "." + std::to_string(::getpid());
  if (n > 0) file += "-" + std::to_string(n);
  file += ".part";
  return (p.parent_path() / file).string();
}

Result<std::string> download_bytes(const Client& c, std::string_view path) {
  std::string url = ORVO_TRY(safe_api_url(c, path));
  BytesReader reader(kDownloadBytesLimit);
  const TransferResult t =
      transfer(c.agent, HttpRequest{"GET", std::move(url), base_headers(c, false)}, reader);
  if (!t.head) return fail(connect_error(c, t.failure.value_or(TransportFailure{})));
  if (t.head->status < 200 || t.head->status > 299)
    return fail(download_status_error(t.head->status));
  // Going over the limit counts as a stop, not a failure, so without this check a truncated body
  // would be returned as complete.
  if (reader.over_limit) return fail("응답이 너무 크거나 중간에 끊겼습니다");
  if (t.failure) return fail(t.failure->text);
  return std::move(reader.body);
}

Result<uint64_t> download_to_file(const Client& c, std::string_view path, const std::string& target,
                                  uint64_t limit, std::optional<uint64_t> announced) {
  std::string url = ORVO_TRY(safe_api_url(c, path));
  FileReader reader(target, limit, announced);
  const TransferResult t =
      transfer(c.agent, HttpRequest{"GET", std::move(url), base_headers(c, true)}, reader);
  if (!t.head) return fail(connect_error(c, t.failure.value_or(TransportFailure{})));
  if (t.head->status != 200) return fail(download_status_error(t.head->status));
  // Must come before commit(): a refused piece or a file that could not be created arrives here
  // with status 200 and no t.failure.
  if (reader.error_) return fail(std::move(*reader.error_));
  if (t.failure) return fail(t.failure->text);
  return reader.commit();
}

}  // namespace orvo::client
