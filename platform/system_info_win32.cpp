// Windows backend of platform/system_info.h.
#include <cstring>

#include "platform/processor.h"
#include "platform/system_info.h"
#include "platform/win32_unicode.h"

#ifdef LORTEST_X86
#include <cpuid.h>
#endif

namespace platform {
namespace {

// The processor's brand string from CPUID leaves 0x80000002..4, without the
// blanks some processors pad it with; empty where there is none.
void readProcessorModel(char* out, std::size_t capacity) {
  out[0] = '\0';
#ifdef LORTEST_X86
  unsigned int registers[12] = {};
  if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000004u) return;
  for (unsigned int leaf = 0; leaf < 3; ++leaf) {
    unsigned int* r = registers + 4 * leaf;
    __get_cpuid(0x80000002u + leaf, &r[0], &r[1], &r[2], &r[3]);
  }
  char brand[49] = {};
  std::memcpy(brand, registers, 48);
  const char* start = brand;
  while (*start == ' ') ++start;
  std::size_t length = std::strlen(start);
  while (length > 0 && start[length - 1] == ' ') --length;
  if (length >= capacity) length = capacity - 1;
  std::memcpy(out, start, length);
  out[length] = '\0';
#else
  (void)capacity;
#endif
}

void readCaches(SystemInfo& info) {
  static SYSTEM_LOGICAL_PROCESSOR_INFORMATION entries[256];
  DWORD bytes = sizeof entries;
  info.cacheCount = 0;
  if (!GetLogicalProcessorInformation(entries, &bytes)) return;
  const DWORD count = bytes / sizeof entries[0];
  // Levels in order, each level's caches as listed; a cache shared by
  // several processors is listed once per group that shares it, so only the
  // caches of the group holding processor 0 are kept.
  for (BYTE level = 1; level <= 4; ++level) {
    for (DWORD i = 0; i < count && info.cacheCount < kMaxCaches; ++i) {
      const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& entry = entries[i];
      if (entry.Relationship != RelationCache || entry.Cache.Level != level) continue;
      if ((entry.ProcessorMask & 1u) == 0) continue;
      CacheInfo& cache = info.caches[info.cacheCount++];
      const char* type = entry.Cache.Type == CacheData          ? "Data"
                         : entry.Cache.Type == CacheInstruction ? "Instruction"
                                                                : "Unified";
      std::memcpy(cache.type, type, std::strlen(type) + 1);
      cache.level = level;
      cache.size = static_cast<std::int64_t>(entry.Cache.Size);
      std::int32_t sharing = 0;
      for (ULONG_PTR mask = entry.ProcessorMask; mask != 0; mask &= mask - 1) ++sharing;
      cache.sharing = sharing;
    }
  }
}

} // namespace

void readSystemInfo(SystemInfo& info) {
  info = {};
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  info.now = {utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond};

  wchar_t wide[MAX_COMPUTERNAME_LENGTH + 256];
  DWORD length = sizeof wide / sizeof wide[0];
  if (GetComputerNameExW(ComputerNameDnsHostname, wide, &length)) {
    win32::toUtf8(wide, length, info.hostName, sizeof info.hostName);
  }
  static wchar_t path[win32::kWidePathCapacity];
  const DWORD pathLength = GetModuleFileNameW(nullptr, path, win32::kWidePathCapacity);
  if (pathLength > 0 && pathLength < win32::kWidePathCapacity) {
    win32::toUtf8(path, pathLength, info.executable, sizeof info.executable);
  }
  readProcessorModel(info.processor, sizeof info.processor);
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  info.cores = static_cast<std::int32_t>(system.dwNumberOfProcessors);
  readCaches(info);
  info.loadKnown = false; // Windows keeps no load average
}

std::string_view textLineEnd() { return "\r\n"; }

} // namespace platform
