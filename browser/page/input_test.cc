/*
 * Checks the input rules of the page driver with tables of accepted and refused values for
 * addresses, marks and keys, and with single points for the viewport. Expected messages and the
 * label script are written out in full rather than taken from the code, so a change of wording
 * fails here.
 */
#include "browser/page/input.h"

#include <gtest/gtest.h>

#include <limits>

namespace browser::page {
namespace {

TEST(PageInput, OnlyWebAddressesAndTheBlankPageOpen) {
  const struct {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://a.test/", true},
      {"  HTTPS://A.TEST/x ", true},
      {"http://", true},
      {"about:blank", true},
      {" about:blank\n", true},
      {"about:blank#x", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,x", false},
      {"chrome://settings", false},
      {"", false},
      {"https//a.test", false},
  };
  for (const auto& c : cases) {
    const auto r = check_open_url(c.url);
    EXPECT_EQ(r.has_value(), c.opens) << c.url;
    if (!r) {
      EXPECT_EQ(r.error().render(), "http:// 나 https:// 로 시작하는 주소만 연다");
    }
  }
}

TEST(PageInput, MarksNameBackendNodes) {
  const struct {
    const char* mark;
    std::optional<int64_t> id;
  } cases[] = {
      {"e12", 12},
      {"12", 12},
      {"  ee12 ", 12},
      {"e+12", 12},
      {"e-3", -3},
      {"\te7\n", 7},
      {"e", std::nullopt},
      {"ex", std::nullopt},
      {"", std::nullopt},
      {"e12x", std::nullopt},
      {"E12", std::nullopt},
      {"e+-1", std::nullopt},
      {"e++1", std::nullopt},
      {"e 12", std::nullopt},
      {"e99999999999999999999", std::nullopt},
  };
  // "e+-1" and "e++1" pin the rule of one sign, and the last number has 20 digits, while the
  // largest int64_t has 19.
  for (const auto& c : cases) {
    const auto r = parse_ref(c.mark);
    if (c.id) {
      // None of the expected ids is 0, so a mark refused by mistake shows up as a mismatch with
      // the fallback 0.
      EXPECT_EQ(r.value_or(0), *c.id) << c.mark;
    } else {
      ASSERT_FALSE(r) << c.mark;
      EXPECT_EQ(r.error().render(), "ref 는 snapshot 에 나온 e<숫자> 모양이어야 한다");
    }
  }
}

TEST(PageInput, KeysComeFromTheTable) {
  const struct {
    const char* name;
    std::string_view key, code;
    int vk;
    std::optional<std::string_view> text;
  } cases[] = {
      {"ENTER", "Enter", "Enter", 13, "\r"},
      {" Return ", "Enter", "Enter", 13, "\r"},
      {"tab", "Tab", "Tab", 9, std::nullopt},
      {"Esc", "Escape", "Escape", 27, std::nullopt},
      {"escape", "Escape", "Escape", 27, std::nullopt},
      {"backspace", "Backspace", "Backspace", 8, std::nullopt},
      {"down", "ArrowDown", "ArrowDown", 40, std::nullopt},
      {"ArrowUp", "ArrowUp", "ArrowUp", 38, std::nullopt},
      {"pagedown", "PageDown", "PageDown", 34, std::nullopt},
      {"PageUp", "PageUp", "PageUp", 33, std::nullopt},
      {"space", " ", "Space", 32, " "},
  };
  for (const auto& c : cases) {
    const auto k = find_key(c.name);
    // Stops here when the name is unknown, because the lines below read through the optional.
    ASSERT_TRUE(k) << c.name;
    EXPECT_EQ(k->key, c.key) << c.name;
    EXPECT_EQ(k->code, c.code) << c.name;
    EXPECT_EQ(k->virtual_key, c.vk) << c.name;
    EXPECT_EQ(k->text, c.text) << c.name;
  }
  // The whole name has to match: a longer name, a combination or a single letter finds nothing.
  for (const char* refused : {"F5", "a", "", "enter2", "ctrl+enter"})
    EXPECT_FALSE(find_key(refused)) << refused;
}

TEST(PageInput, PointsArePercentOfTheViewport) {
  const auto corner = point_pixels(100, 0);
  ASSERT_TRUE(corner);
  EXPECT_EQ(corner->x, 1280);
  EXPECT_EQ(corner->y, 0);
  const auto middle = point_pixels(50, 1.6);
  ASSERT_TRUE(middle);
  // 1.6 percent of 800 is 12.8. Comparing the printed form tests the conversion and the number
  // text that goes into the script at once.
  EXPECT_EQ(shortest_number(middle->x), "640");
  EXPECT_EQ(shortest_number(middle->y), "12.8");
  // The pairs go over 100 in x, under 0 in y and then in x, and last use NaN, which lies in no
  // range.
  for (const auto& [x, y] : {std::pair{100.5, 0.0}, std::pair{0.0, -0.1}, std::pair{-1.0, 50.0},
                             std::pair{50.0, std::numeric_limits<double>::quiet_NaN()}})
    EXPECT_FALSE(point_pixels(x, y)) << x << "," << y;

  EXPECT_EQ(point_label_script(640, 12.8),
            "(()=>{const e=document.elementFromPoint(640,12.8);if(!e)return '';const "
            "t=(e.innerText||e.value||e.getAttribute('aria-label')||e.title||'').trim();return "
            "e.tagName.toLowerCase()+(t?' \"'+t.slice(0,80)+'\"':'');})()");
}

}  // namespace
}  // namespace browser::page
