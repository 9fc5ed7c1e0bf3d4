// The facts that tell one state of a file from another and one file from
// another, read the same way on every platform: the content fingerprint is
// one function of the bytes (the vectors below were taken on Linux and hold
// under Windows too), the identity follows a file through a rename, tells a
// copy apart and keeps its times below the second.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/file_identity.h"
#include "common/platform.h"

#if defined(_WIN32)
#include <windows.h>

#include "common/volumes.h"
#include "common/windows_errors.h"
#endif

namespace velquin {
namespace {

namespace fs = std::filesystem;
// A folder of the test's own. Not the support library's TempDir: that one
// comes with the public interface, which this program (the framework's
// objects linked in) imports from no DLL on Windows.
class Folder {
 public:
  Folder() {
    static int made = 0;
    root_ = fs::temp_directory_path() /
            ("velquin-identity-" + std::to_string(currentProcessId()) + "-" + std::to_string(++made));
    fs::create_directories(root_);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Folder(const Folder &) = delete;
  Folder &operator=(const Folder &) = delete;
  std::string path() const {
    std::u8string text = root_.u8string();
    return {text.begin(), text.end()};
  }
  std::string file(const std::string &name) const { return path() + "/" + name; }

 private:
  fs::path root_;
};

// Bytes that differ along the file, so that a span read at the wrong offset
// or of the wrong length gives another hash.
void writePattern(const std::string &path, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 251 + 7) & 0xFF);
  std::ofstream(fs::path(std::u8string(path.begin(), path.end())), std::ios::binary).write(bytes.data(), size);
}

TEST(FileIdentity, TheFingerprintIsTheSameFunctionOfTheBytesEverywhere) {
  // Sizes around the 64 KiB spans: within the first, the tail overlapping
  // it, the tail right after it, and apart from it.
  const struct Case {
    std::size_t size;
    const char *fingerprint;
  } cases[] = {
      {0, "2c0a8a99dc147d5445c3b49d035665b2"},      {1000, "783fcb6a7311116ada31a39ace50ca9f"},
      {65536, "4a9c7ac38c7db9b6f82f95cba747ca47"},  {65537, "3a0d04b8e44080ec7d7a5441e41aecc6"},
      {131072, "067d2017eb2abf969bb5cad3d6ef30b1"}, {131077, "55078d7b279831a681edfecc55c414ad"},
      {300001, "5a072315a1f83f09fd1243c8ec5a2a6f"},
  };
  Folder dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    std::string path = dir.file("f" + std::to_string(c.size) + ".bin");
    writePattern(path, c.size);
    EXPECT_EQ(contentFingerprintOf(path.c_str()).value_or("<none>"), c.fingerprint);
  }
  EXPECT_FALSE(contentFingerprintOf(dir.file("absent.bin").c_str()));
  EXPECT_FALSE(contentFingerprintOf(dir.path().c_str()));  // a folder
}

TEST(FileIdentity, ARenameKeepsTheFileACopyOrAWriteIsAnotherState) {
  Folder dir;
  std::string original = dir.file("a.bin");
  writePattern(original, 5000);
  auto before = identityOf(original.c_str());
  ASSERT_TRUE(before);
  EXPECT_TRUE(before->isRegular);
  EXPECT_EQ(before->size, 5000u);
  EXPECT_NE(before->inode, 0u);
  // The time below the second is kept (a write within one second is seen):
  // a whole second here would be one chance in many millions.
  EXPECT_NE(before->modificationNs % 1000000000, 0);
  EXPECT_NE(before->changeNs % 1000000000, 0);
  EXPECT_TRUE(before->sameState(*identityOf(original.c_str())));

  std::string renamed = dir.file("b.bin");
  fs::rename(original, renamed);
  auto moved = identityOf(renamed.c_str());
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->sameFile(*before));

  std::string copy = dir.file("c.bin");
  fs::copy_file(renamed, copy);
  auto copied = identityOf(copy.c_str());
  ASSERT_TRUE(copied);
  EXPECT_FALSE(copied->sameFile(*before));

  // Written to: another state of the same file.
  std::ofstream(fs::path(std::u8string(renamed.begin(), renamed.end())), std::ios::binary | std::ios::app) << 'x';
  auto written = identityOf(renamed.c_str());
  ASSERT_TRUE(written);
  EXPECT_FALSE(written->sameState(*moved));
  EXPECT_TRUE(written->sameFile(*moved));

  auto folder = identityOf(dir.path().c_str());
  ASSERT_TRUE(folder);
  EXPECT_FALSE(folder->isRegular);
  int error = 0;
  EXPECT_FALSE(identityOf(dir.file("absent/x.bin").c_str(), &error));
  EXPECT_EQ(error, ENOENT);
}

#if defined(_WIN32)
// A drive that is not ready, a share that stopped answering: unreachable,
// which the offline rule keeps; a name that is not there: gone.
TEST(FileIdentity, WindowsErrorsSayUnreachableOrAbsent) {
  const struct Case {
    DWORD error;
    bool unreachable;
    int absentAs;  // the errno of a missing name, 0 for the others
  } cases[] = {
      {ERROR_NOT_READY, true, 0},
      {ERROR_BAD_NETPATH, true, 0},
      {ERROR_NETNAME_DELETED, true, 0},
      {ERROR_DEV_NOT_EXIST, true, 0},
      {ERROR_UNEXP_NET_ERR, true, 0},
      {ERROR_BAD_NET_NAME, true, 0},
      {ERROR_SEM_TIMEOUT, true, 0},
      {ERROR_NOT_CONNECTED, true, 0},
      {ERROR_IO_DEVICE, true, 0},
      {ERROR_FILE_NOT_FOUND, false, ENOENT},
      {ERROR_PATH_NOT_FOUND, false, ENOENT},
      {ERROR_DIRECTORY, false, ENOTDIR},
      {ERROR_ACCESS_DENIED, false, 0},
      {ERROR_SHARING_VIOLATION, false, 0},
      {ERROR_INVALID_FUNCTION, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    int mapped = errnoOfWindowsError(c.error);
    EXPECT_EQ(meansUnreachable(mapped), c.unreachable);
    if (c.absentAs != 0) {
      EXPECT_EQ(mapped, c.absentAs);
    }
  }
  EXPECT_EQ(errnoOfWindowsError(ERROR_SUCCESS), 0);
}

TEST(FileIdentity, AWindowsVolumeIsItsRootFileSystemAndSerial) {
  Folder dir;
  std::string file = dir.file("song.mp3");
  writePattern(file, 100);
  auto volume = volumeOf(file);
  ASSERT_TRUE(volume);
  ASSERT_GE(volume->mountPoint.size(), 3u);
  EXPECT_EQ(volume->mountPoint.back(), '\\');
  EXPECT_FALSE(volume->fileSystem.empty());
  EXPECT_EQ(volume->source.size(), 9u) << volume->source;  // "1A2B-3C4D"
  EXPECT_TRUE(volumeMounted(*volume));
  EXPECT_EQ(volumeOf(dir.file("not/there/yet.mp3")), volume);  // the path need not exist

  Volume otherMedium = *volume;  // another disc in the same drive
  otherMedium.source = volume->source == "0000-0000" ? "0000-0001" : "0000-0000";
  EXPECT_FALSE(volumeMounted(otherMedium));
  // A drive letter that names nothing: away.
  for (char letter = 'Q'; letter >= 'J'; --letter) {
    std::string root = std::string(1, letter) + ":\\";
    if (GetDriveTypeA(root.c_str()) != DRIVE_NO_ROOT_DIR) continue;
    EXPECT_FALSE(volumeMounted(Volume{root, "NTFS", "1234-5678"})) << root;
    break;
  }
}
#endif

}  // namespace
}  // namespace velquin
