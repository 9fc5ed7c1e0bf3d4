// A file name is bytes: the UTF-16 form that the chapter analyser's
// interface prescribes must give back the very bytes of the stored path,
// valid UTF-8 or not.
#if !defined(_WIN32)
#include <gtest/gtest.h>

#include "common/platform.h"

namespace velquin {
namespace {

TEST(PathBytes, EveryPathSurvivesTheWideFormUnchanged) {
  struct Case {
    const char *name;
    std::string path;
    std::u16string wide;  // empty: not checked
  };
  const Case cases[] = {
      {"ASCII", "/m/clip.mkv", u"/m/clip.mkv"},
      {"two-, three- and four-byte UTF-8", "/m/caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC.mkv",
       u"/m/caf\u00E9 \u20AC \U0001F3AC.mkv"},
      {"a Latin-1 byte", "/m/caf\xE9.mkv", u"/m/caf\xDCE9.mkv"},
      {"bytes 0x80 and 0xFF", std::string("/m/\x80\xFF.mkv"), u"/m/\xDC80\xDCFF.mkv"},
      {"a sequence cut short", "/m/\xE2\x82.mkv", u"/m/\xDCE2\xDC82.mkv"},
      {"a cut sequence at the end", "/m/x\xE2\x82", u""},
      {"an encoded surrogate", "/m/\xED\xA0\x80.mkv", u""},
      {"an overlong slash", "/m/\xC0\xAF.mkv", u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto wide = utf8ToWide(c.path.c_str());
    ASSERT_TRUE(wide.has_value());
    if (!c.wide.empty()) {
      EXPECT_EQ(*wide, c.wide);
    }
    auto back = narrowPathOfWide(wide->c_str());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c.path);
  }
}

TEST(PathBytes, OtherUnpairedSurrogatesBecomeTheDefaultCharacter) {
  const char16_t loneHigh[] = {u'a', 0xD800, u'b', 0};
  const char16_t lowBelowTheBytes[] = {u'a', 0xDC7F, 0};
  EXPECT_EQ(narrowPathOfWide(loneHigh), "a?b");
  EXPECT_EQ(narrowPathOfWide(lowBelowTheBytes), "a?");
}

}  // namespace
}  // namespace velquin
#endif  // !_WIN32
