// What the POSIX backend reads of the machine for lortest-time's JSON: the
// caches from a directory laid out as Linux's sysfs, and what the running
// system gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system_info.h"
#include "tests/support/child_process.h"

namespace {

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(SystemInfoPosix, CachesAsSysfsDescribesThem) {
  testing_support::TempDir dir;
  const std::filesystem::path cache = dir.path();
  const struct {
    const char* index;
    const char* type;
    const char* level;
    const char* size;
    const char* shared;
  } files[] = {
      {"index0", "Data\n", "1\n", "48K\n", "0,64\n"},
      {"index1", "Instruction\n", "1\n", "32K\n", "0\n"},
      {"index2", "Unified\n", "2\n", "2048K\n", "0-1\n"},
      {"index3", "Unified\n", "3\n", "105M\n", "0-55,112-167\n"},
      {"index4", "Unified\n", "\n", "1G\n", "0\n"},  // no level: left out
      {"index6", "Unified\n", "4\n", "1G\n", "0\n"}, // after the gap: not read
  };
  for (const auto& f : files) {
    writeFile(cache / f.index / "type", f.type);
    writeFile(cache / f.index / "level", f.level);
    writeFile(cache / f.index / "size", f.size);
    writeFile(cache / f.index / "shared_cpu_list", f.shared);
  }
  platform::SystemInfo info{};
  platform::readCaches(cache.c_str(), info);
  ASSERT_EQ(info.cacheCount, 4);
  const struct {
    std::string type;
    std::int32_t level;
    std::int64_t size;
    std::int32_t sharing;
  } expected[] = {
      {"Data", 1, 49152, 2},
      {"Instruction", 1, 32768, 1},
      {"Unified", 2, 2097152, 2},
      {"Unified", 3, 110100480, 112},
  };
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(info.caches[c].type, expected[c].type) << c;
    EXPECT_EQ(info.caches[c].level, expected[c].level) << c;
    EXPECT_EQ(info.caches[c].size, expected[c].size) << c;
    EXPECT_EQ(info.caches[c].sharing, expected[c].sharing) << c;
  }

  platform::readCaches((cache / "none").c_str(), info); // a machine that says nothing
  EXPECT_EQ(info.cacheCount, 0);
}

// What every POSIX system says: a date, a host, this program's path, the
// processors online; a load average where one is kept, in its range.
TEST(SystemInfoPosix, TheRunningSystem) {
  platform::SystemInfo info{};
  platform::readSystemInfo(info);
  EXPECT_GE(info.now.year, 2024);
  EXPECT_TRUE(info.now.month >= 1 && info.now.month <= 12);
  EXPECT_TRUE(info.now.day >= 1 && info.now.day <= 31);
  EXPECT_TRUE(info.now.hours >= 0 && info.now.hours <= 23);
  EXPECT_NE(info.hostName[0], '\0');
  EXPECT_NE(std::string(info.executable).find("system_info_posix_test"), std::string::npos)
      << info.executable;
  EXPECT_GE(info.cores, 1);
  for (const std::int32_t load : info.loadHundredths) EXPECT_GE(load, 0);
  EXPECT_EQ(platform::textLineEnd(), "\n");
}

} // namespace
