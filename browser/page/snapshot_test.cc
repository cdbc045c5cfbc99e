#include "browser/page/snapshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "base/fd.h"
#include "browser/page/driver.h"

namespace browser::page {
namespace {

using namespace std::chrono_literals;
namespace json = remote::json;
namespace wire = remote::wire;

// A browser whose tab moves as the test says: each question for the tab's
// address gets the next address of the list (the last one from then on),
// the document's title read in a world of our own is "제목", and each
// reading of the page's text a text of its own ("글 1", "글 2", …).
class MovingTab {
 public:
  explicit MovingTab(std::vector<std::string> addresses) : addresses_(std::move(addresses)) {
    EXPECT_TRUE(to_.open() && from_.open());
    client_.emplace(0, cdp::PipeConn(std::move(to_.write), std::move(from_.read)), 5s);
    client_->tab = "T";
    peer_ = std::thread([this] { answer(); });
  }
  ~MovingTab() {
    client_.reset();  // closes our ends: the peer reads its end of file
    peer_.join();
  }
  AttachedPage page() { return AttachedPage{"S", 5s, &*client_, 100, std::nullopt}; }
  int texts_read() const { return texts_; }

 private:
  void answer() {
    std::string pending;
    char buf[4096];
    for (;;) {
      const ssize_t n = read(to_.read.get(), buf, sizeof buf);
      if (n <= 0) return;
      pending.append(buf, static_cast<size_t>(n));
      for (size_t end; (end = pending.find('\0')) != std::string::npos;) {
        const auto request = json::parse(pending.substr(0, end));
        pending.erase(0, end + 1);
        ASSERT_TRUE(request.has_value());
        const uint64_t id = request->find("id")->as_unsigned();
        const std::string method = request->find("method")->as_string();
        std::string result = "{}";
        const json::Value* params = request->find("params");
        if (method == "Target.getTargetInfo") {
          const std::string& at = addresses_[std::min(asked_++, addresses_.size() - 1)];
          result = R"({"targetInfo":{"url":")" + at + R"(","title":"표시"}})";
        } else if (method == "Page.createIsolatedWorld") {
          result = R"({"executionContextId":7})";
        } else if (method == "Runtime.evaluate" && params && params->find("contextId")) {
          result = R"({"result":{"type":"string","value":"제목"}})";
        } else if (method == "Runtime.evaluate") {
          result = R"({"result":{"type":"string","value":"글 )" + std::to_string(++texts_) + "\"}}";
        }
        const std::string reply =
            R"({"id":)" + std::to_string(id) + R"(,"result":)" + result + R"(,"sessionId":"S"})";
        ASSERT_EQ(fdio::write_all(from_.write.get(), reply + '\0'), 0);
      }
    }
  }

  std::vector<std::string> addresses_;
  size_t asked_ = 0;
  std::atomic<int> texts_ = 0;
  fdio::Pipe to_, from_;
  std::optional<cdp::CdpClient> client_;
  std::thread peer_;
};

// The text and the address an action answers with belong to one host: a
// page that moves to another while its text is read is read again, and one
// that keeps moving answers with no address, which no task allows.
TEST(LocatedRead, TheTextIsThatOfTheAddressAnsweredOrThereIsNoAddress) {
  const struct {
    std::vector<std::string> addresses;
    std::string url;
    std::string title;
    std::string text;
    int reads;
  } cases[] = {
      {{"https://a.test/"}, "https://a.test/", "제목", "글 1", 1},
      {{"https://a.test/", "https://b.test/"}, "https://b.test/", "제목", "글 2", 2},
      {{"https://a.test/", "https://b.test/", "https://c.test/", "https://d.test/"},
       "",
       "",
       "글 2",
       2},
      {{"https://a.test/", "https://b.test/", "https://a.test/", "https://c.test/"},
       "",
       "",
       "글 2",
       2},
      {{""}, "", "", "글 1", 1},
      // A move within the page's own host (a fragment, a replaced entry) is
      // no move for the check of the address.
      {{"https://a.test/", "https://a.test/#2", "https://a.test:443/?t=3"},
       "https://a.test/",
       "제목",
       "글 1",
       1},
      {{"https://a.test/", "https://a.test:8443/", "https://a.test:8443/"},
       "https://a.test:8443/",
       "제목",
       "글 2",
       2},
  };
  for (const auto& c : cases) {
    MovingTab tab(c.addresses);
    AttachedPage page = tab.page();
    const auto o = perform(page, wire::action::Text{});
    ASSERT_TRUE(o.has_value()) << o.error().render();
    EXPECT_EQ(o->url, c.url) << c.addresses.size();
    EXPECT_EQ(o->title, c.title) << c.addresses.size();
    EXPECT_EQ(o->text, c.text) << c.addresses.size();
    EXPECT_EQ(tab.texts_read(), c.reads) << c.addresses.size();
  }
}

}  // namespace
}  // namespace browser::page
