// IMPORT_THREADS= of the configuration: the batch import's default count;
// ANALYSIS_THREADS=, the pools' size at level 2, read the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "analysis/analysis_pools.h"
#include "framework/config_file.h"

namespace velquin {
namespace {

// Each test writes a small configuration file per table row, lets the reader under test parse it
// and compares the count: a positive number is taken up to a cap of 64, and other values give a
// fallback derived from the machine's cores. Both tests rewrite one fixed file name in the
// temporary directory and remove it after their loop.
TEST(ImportThreads, ThePositiveNumberOfTheLineOrTheCores) {
  unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency may answer 0 for "unknown", which counts as one core; a 96-core machine
  // gives 64, as the cap holds for the fallback too.
  const int32_t cores = hardware == 0 ? 1 : std::min<int32_t>(static_cast<int32_t>(hardware), 64);
  struct Case {
    const char *lines;
    int32_t expected;
  };
  // 1000 is cut to 64, but 99999999999999 does not fit in 32 bits and gives the cores like text
  // does.
  const Case cases[] = {
      {"", cores},  // an older configuration
      {"IMPORT_THREADS=4\n", 4},
      {"IMPORT_THREADS= 3 \r\n", 3},
      {"IMPORT_THREADS=1\n", 1},
      {"IMPORT_THREADS=0\n", cores},
      {"IMPORT_THREADS=-2\n", cores},
      {"IMPORT_THREADS=four\n", cores},
      {"IMPORT_THREADS=4x\n", cores},
      {"IMPORT_THREADS=\n", cores},
      {"IMPORT_THREADS=1000\n", 64},
      {"IMPORT_THREADS=99999999999999\n", cores},
  };
  const std::string path = (std::filesystem::temp_directory_path() / "velquin-import-threads.conf").string();
  for (const Case &c : cases) {
    {
      // Binary mode keeps "\r\n" as written, and the block closes the stream so that the reader
      // sees the whole content.
      std::ofstream out(path, std::ios::binary);
      out << "DB_PATH=/tmp/x.db\nTHUMBNAIL_PATH=/tmp/t\n" << c.lines;
    }
    EXPECT_EQ(configuredImportThreads(path.c_str(), 64), c.expected) << c.lines;
  }
  std::filesystem::remove(path);
  EXPECT_EQ(configuredImportThreads("/nonexistent/velquin.conf", 64), cores);
}

TEST(AnalysisThreads, ThePositiveNumberOfTheLineOrTheCoresButOne) {
  const int32_t fallback = defaultAnalysisThreads();
  unsigned hardware = std::thread::hardware_concurrency();
  // Eight cores give 7; one core or an unknown number gives 1, never 0.
  EXPECT_EQ(fallback, hardware > 1 ? static_cast<int32_t>(hardware - 1) : 1);
  struct Case {
    const char *lines;
    int32_t expected;
  };
  const Case cases[] = {
      {"", fallback},
      {"ANALYSIS_THREADS=8\n", 8},
      {"ANALYSIS_THREADS= 2 \r\n", 2},
      {"ANALYSIS_THREADS=0\n", fallback},
      {"ANALYSIS_THREADS=eight\n", fallback},
      {"ANALYSIS_THREADS=500\n", 64},
      {"IMPORT_THREADS=3\n", fallback},  // the import's line is not the pools'
  };
  const std::string path = (std::filesystem::temp_directory_path() / "velquin-analysis-threads.conf").string();
  for (const Case &c : cases) {
    {
      std::ofstream out(path, std::ios::binary);
      out << "DB_PATH=/tmp/x.db\nTHUMBNAIL_PATH=/tmp/t\n" << c.lines;
    }
    EXPECT_EQ(configuredAnalysisThreads(path.c_str(), fallback, kMaximumAnalysisThreads), c.expected) << c.lines;
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace velquin
