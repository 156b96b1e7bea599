// What the system says about the machine and the moment of a run, for
// lortest-time's record of where its timings were taken, and how the
// system's own text lines end. One backend per system implements each
// routine (system_info_posix.cpp, system_info_win32.cpp).
//
// Every part is best effort: what the system does not say is left at its
// "unknown" value (an empty text, a count of 0, known false), never guessed.
// Texts are NUL-terminated bytes as the system gives them (UTF-8 on
// Windows), cut at their buffer's end; a reader must still treat them as
// arbitrary bytes. Nothing here allocates. Not signal safe.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// A moment in Coordinated Universal Time.
struct UtcTime {
  std::int32_t year;    // e.g. 2026
  std::int32_t month;   // 1..12
  std::int32_t day;     // 1..31
  std::int32_t hours;   // 0..23
  std::int32_t minutes; // 0..59
  std::int32_t seconds; // 0..60 (a leap second)
};

// One cache of the first processor, as the system describes it.
struct CacheInfo {
  char type[16];        // "Data", "Instruction" or "Unified"
  std::int32_t level;   // 1, 2, 3, ...
  std::int64_t size;    // bytes
  std::int32_t sharing; // logical processors that share it; 0 when unknown
};

inline constexpr int kMaxCaches = 8;

struct SystemInfo {
  UtcTime now;                  // when it was read
  char hostName[256];           // the machine's name
  char executable[4096];        // the running program's absolute path
  char processor[128];          // the processor's model name
  std::int32_t cores;           // logical processors online
  CacheInfo caches[kMaxCaches]; // caches[0..cacheCount), lowest level first
  int cacheCount;
  bool loadKnown;                 // the system keeps a load average
  std::int32_t loadHundredths[3]; // over 1, 5 and 15 minutes, times 100
};

// Fills info from the system: on Linux /proc and /sys (the caches of
// /sys/devices/system/cpu/cpu0/cache), on Windows GetSystemTime,
// GetComputerNameExW, GetModuleFileNameW, the processor's brand string,
// GetSystemInfo and GetLogicalProcessorInformation (no load average).
void readSystemInfo(SystemInfo& info);

// POSIX backend only, for its tests: the caches of directory, laid out as
// Linux's /sys/devices/system/cpu/cpu0/cache (index0, index1, ..., each
// with type, level, size such as "32K" and shared_cpu_list such as "0-1,4"),
// into info.caches and info.cacheCount. A cache without a level or a size is
// left out; the first index without a type ends the list.
void readCaches(const char* directory, SystemInfo& info);

// How the system's own tools end a line of text: "\n" on POSIX systems,
// "\r\n" on Windows.
std::string_view textLineEnd();

} // namespace platform
