// The image decodes of all import threads share one memory budget: a few
// hundred kilobytes of PNG files declare pictures of 8190 x 8190 pixels,
// some 200 MB each once decoded, and fifteen import threads at once held
// 3 GB. With the budget they take turns: here pictures of 4096 x 4096 on
// six threads, two at a time.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hostile_support.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

TEST(DecodeBudget, HugePicturesOnSixThreadsAtOnceStayWithinTheBudget) {
  TempDir dir;
  std::string first = dir.file("p0.png");
  std::string make =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=white:s=4096x4096:d=1 "
      "-frames:v 1 '" +
      first + "' </dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  constexpr int kThreads = 6;
  std::vector<std::string> files{first};
  for (int i = 1; i < kThreads; ++i) {
    files.push_back(dir.file("p" + std::to_string(i) + ".png"));
    fs::copy_file(first, files.back());
  }
  std::string thumbnails = dir.file("thumbs");
  ChildCall call = callInChild(
      [&] {
        std::vector<std::thread> threads;
        threads.reserve(files.size());
        for (const std::string &file : files)
          threads.emplace_back([&thumbnails, file] {
            // A connection of the thread's own, without tables: the decode,
            // which is what is measured, comes before the rows.
            sqlite3 *db = nullptr;
            sqlite3_open(":memory:", &db);
            std::vector<std::string> paths{file};
            CommandArguments arguments[2] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(1)),
                                             const_cast<char *>(paths[0].c_str())};
            (void)Siblings::get().image(arguments, db, thumbnails.c_str());
            sqlite3_close(db);
          });
        for (std::thread &thread : threads) thread.join();
        return 0;
      },
      120);
  EXPECT_EQ(call.result, 0);
  RecordProperty("peakGrowthMB", static_cast<int>(call.peakGrowthBytes >> 20));
  // AddressSanitizer keeps up to 256 MB of freed memory in quarantine (the
  // decodes' buffers, freed in turn, add up there) beside its shadow.
#if defined(__SANITIZE_ADDRESS__)
  constexpr int64_t kFreedButKept = int64_t{400} << 20;
#else
  constexpr int64_t kFreedButKept = 0;
#endif
  EXPECT_LT(call.peakGrowthBytes, (int64_t{200} << 20) + kFreedButKept);
}

}  // namespace
}  // namespace velquin::testing
