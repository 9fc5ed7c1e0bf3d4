// The platform layer on Windows: UTF-8 to UTF-16 and on to the ANSI code
// page, and file calls that reach non-ASCII names through UTF-16.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "common/contained_removal.h"
#include "common/file_helpers.h"
#include "common/platform.h"
#include "test_library.h"
#include "wide_files.h"

namespace velquin::testing {
namespace {

// "é" is in Windows-1252 (the ANSI code page of an English system), "€"
// too at 0x80 unlike in Latin-1, "Ж" and "音" are not.
constexpr const char *kLatin = "caf\xc3\xa9 \xe2\x82\xac";  // café €
constexpr const char *kCyrillic = "\xd0\x96";              // Ж
constexpr const char *kHan = "\xe9\x9f\xb3";               // 音

bool ansiIsWindows1252() { return GetACP() == 1252; }

TEST(CodePage, Utf8ToUtf16) {
  struct Case {
    const char *utf8;
    std::u16string wide;
  };
  const Case cases[] = {
      {"", u""},
      {"plain/path.mp3", u"plain/path.mp3"},
      {kLatin, u"caf\u00e9 \u20ac"},
      {"\xf0\x9f\x8e\xb5", u"\xd83c\xdfb5"},       // one character outside the BMP: a surrogate pair
      {"a\xff" "b", u"a\ufffd" "b"},                // a byte that is no UTF-8
  };
  for (const Case &c : cases) {
    auto wide = utf8ToWide(c.utf8);
    ASSERT_TRUE(wide.has_value()) << c.utf8;
    EXPECT_EQ(*wide, c.wide) << c.utf8;
  }
  EXPECT_FALSE(utf8ToWide(nullptr).has_value());
}

TEST(CodePage, NarrowFormIsTheAnsiCodePage) {
  if (!ansiIsWindows1252()) GTEST_SKIP() << "ANSI code page " << GetACP() << ", the cases are for 1252";
  struct Case {
    std::string utf8;
    std::string ansi;
  };
  const Case cases[] = {
      {"C:\\Music\\song.mp3", "C:\\Music\\song.mp3"},
      {kLatin, "caf\xe9 \x80"},
      {std::string("x") + kCyrillic + kHan + ".mp3", "x??.mp3"},  // no mapping: the default character
  };
  for (const Case &c : cases) {
    auto narrow = narrowPathOf(c.utf8.c_str());
    ASSERT_TRUE(narrow.has_value()) << c.utf8;
    EXPECT_EQ(*narrow, c.ansi) << c.utf8;
    auto wide = utf8ToWide(c.utf8.c_str());
    EXPECT_EQ(narrowPathOfWide(wide->c_str()), c.ansi);
  }
  EXPECT_FALSE(narrowPathOf(nullptr).has_value());
  EXPECT_FALSE(narrowPathOfWide(nullptr).has_value());
}

TEST(CodePage, NonAsciiFilesAreReachedThroughUtf16) {
  TempDir dir;
  // A name with characters that the ANSI code page cannot hold: only the
  // UTF-16 calls reach this file.
  std::string path = dir.path() + "\\" + kLatin + kCyrillic + kHan + ".mp3";
  const unsigned long long fiveGiB = 5ULL << 30;  // past 32 bits; sparse, so cheap
  ASSERT_TRUE(writeWideFile(path, fiveGiB));

  auto status = statusOf(path.c_str());
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->size, fiveGiB);
  EXPECT_FALSE(status->isDirectory);
  EXPECT_GT(status->modificationTime, 1600000000);  // 64-bit seconds of this century

  std::FILE *file = openForReading(path.c_str());
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(fileExists(path.c_str()));
  EXPECT_FALSE(fileExists(dir.path().c_str()));  // a directory is no file
  EXPECT_FALSE(fileExists((path + "x").c_str()));
  EXPECT_FALSE(statusOf((path + "x").c_str()).has_value());
}

TEST(CodePage, DirectoryCreationUsesTheAnsiForm) {
  if (!ansiIsWindows1252()) GTEST_SKIP() << "ANSI code page " << GetACP() << ", the cases are for 1252";
  TempDir dir;
  std::string made = dir.path() + "\\" + kLatin;
  EXPECT_FALSE(ensureDirectory(made.c_str()));  // it was no directory before
  EXPECT_TRUE(wideIsDirectory(made));           // the ANSI name is the same name
  EXPECT_TRUE(ensureDirectory(made.c_str()));
  // One level only, as on every platform.
  std::string deep = dir.path() + "\\a\\b";
  EXPECT_FALSE(ensureDirectory(deep.c_str()));
  EXPECT_FALSE(wideExists(deep));
}

TEST(CodePage, ResolvedPathsUseSlashesAndCompareInsideTheDirectory) {
  TempDir dir;
  std::string thumbs = dir.path() + "\\thumbs";
  ASSERT_TRUE(CreateDirectoryW(wideName(thumbs).c_str(), nullptr));
  std::string inside = thumbs + "\\a.jpg";
  std::string outside = dir.path() + "\\b.jpg";
  ASSERT_TRUE(writeWideFile(inside, 10));
  ASSERT_TRUE(writeWideFile(outside, 10));

  auto resolved = resolvedPath((thumbs + "\\..\\thumbs\\a.jpg").c_str());
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->find('\\'), std::string::npos) << *resolved;
  EXPECT_NE(resolved->rfind("\\\\?\\", 0), 0u) << *resolved;
  EXPECT_EQ(*resolved, *resolvedPath(inside.c_str()));
  EXPECT_FALSE(resolvedPath((thumbs + "\\missing.jpg").c_str()).has_value());

  // Written with either separator, a file inside goes and one outside stays.
  EXPECT_FALSE(removeFileInside((thumbs + "\\..\\b.jpg").c_str(), thumbs.c_str()));
  EXPECT_TRUE(wideExists(outside));
  std::string mixed = dir.path() + "/thumbs/a.jpg";
  EXPECT_TRUE(removeFileInside(mixed.c_str(), thumbs.c_str()));
  EXPECT_FALSE(wideExists(inside));
}

}  // namespace
}  // namespace velquin::testing
