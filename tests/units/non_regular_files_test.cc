// Only regular files count as files, and asking never blocks: opening a
// FIFO for reading would wait for a writer that never comes.
#if !defined(_WIN32)
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "common/file_helpers.h"
#include "common/platform.h"
#include "test_library.h"

namespace velquin {
namespace {

using testing::TempDir;

// Builds one path of each kind in a temporary directory and puts them all through the same three
// calls, which must agree: a path that does not count as existing can be neither opened nor read
// whole. A final read checks that a file opened this way delivers its bytes.
TEST(SpecialFiles, OnlyRegularFilesExistAndNothingBlocks) {
  TempDir dir;
  std::string regular = dir.file("song.mp3");
  testing::writeFile(regular, 10);
  std::string fifo = dir.file("clip.mkv.mta");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::string socketPath = dir.file("s.mp3");
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a short fixed array, so a long temporary directory must stop the test here;
  // strictly less leaves room for the terminator copied below.
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  // Binding is what creates the socket's entry in the directory; nothing needs to listen.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
  ASSERT_EQ(::symlink(regular.c_str(), dir.file("to-regular.mp3").c_str()), 0);
  ASSERT_EQ(::symlink(fifo.c_str(), dir.file("to-fifo.mp3").c_str()), 0);

  struct Case {
    const char *name;
    std::string path;
    bool exists;
  };
  // Links are judged by their target, so the two links differ in their answer.
  const Case cases[] = {
      {"regular file", regular, true},
      {"link to a regular file", dir.file("to-regular.mp3"), true},
      {"FIFO", fifo, false},
      {"link to a FIFO", dir.file("to-fifo.mp3"), false},
      {"socket", socketPath, false},
      {"character device", "/dev/null", false},
      {"directory", dir.path(), false},
      {"missing", dir.file("missing.mp3"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fileExists(c.path.c_str()), c.exists);
    std::FILE *file = openForReading(c.path.c_str());
    EXPECT_EQ(file != nullptr, c.exists);
    if (file) std::fclose(file);
    EXPECT_EQ(readWholeFile(c.path.c_str()).has_value(), c.exists);
  }
  // The descriptor is blocking again for its reader.
  std::FILE *file = openForReading(regular.c_str());
  ASSERT_NE(file, nullptr);
  char buffer[16];
  // Asking for 16 bytes of a 10-byte file must give a short count of 10 at its end.
  EXPECT_EQ(std::fread(buffer, 1, sizeof(buffer), file), 10u);
  std::fclose(file);
  ::close(sock);
}

}  // namespace
}  // namespace velquin
#endif  // !_WIN32
