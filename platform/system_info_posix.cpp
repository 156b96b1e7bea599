// POSIX backend of platform/system_info.h: Linux's /proc and /sys where they
// are, the POSIX calls otherwise.
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "platform/system_info.h"

namespace platform {
namespace {

// The file's first capacity - 1 bytes, NUL-terminated; empty when it cannot
// be read.
void readSmallFile(const char* path, char* out, std::size_t capacity) {
  out[0] = '\0';
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::size_t length = 0;
  // Stops one byte short of capacity so the NUL at out[length] always fits. A short read goes
  // round the loop again, and EINTR retries without advancing.
  while (length + 1 < capacity) {
    const ssize_t n = ::read(fd, out + length, capacity - 1 - length);
    if (n < 0 && errno == EINTR) continue;
    // End of file (0), or any error other than EINTR, keeps the bytes read so far; an error on the
    // first read leaves the text empty.
    if (n <= 0) break;
    length += static_cast<std::size_t>(n);
  }
  out[length] = '\0';
  ::close(fd);
}

void copyText(char* out, std::size_t capacity, const char* from, std::size_t length) {
  // A text longer than capacity - 1 bytes is cut there so that the NUL fits. capacity must be at
  // least 1.
  if (length >= capacity) length = capacity - 1;
  std::memcpy(out, from, length);
  out[length] = '\0';
}

// Leading decimal digits of text as a number, and where they end.
std::int64_t leadingNumber(const char*& text) {
  std::int64_t value = 0;
  while (*text >= '0' && *text <= '9') {
    // Digits past the limit are still consumed but no longer accumulated, so a long run of digits
    // cannot overflow and text still ends after all of them. For example, "32K" gives 32 and
    // leaves text at 'K'.
    if (value < 1000000000000) value = value * 10 + (*text - '0');
    ++text;
  }
  return value;
}

// The value of the first line of /proc/cpuinfo whose key is one of keys,
// tried in order; x86 names the model "model name", other processors
// "Processor", "cpu model", "cpu" or "uarch".
void readProcessorModel(char* out, std::size_t capacity) {
  // Static, so the 64 KiB buffer is kept off the stack; each call overwrites it.
  static char cpuinfo[65536];
  readSmallFile("/proc/cpuinfo", cpuinfo, sizeof cpuinfo);
  out[0] = '\0';
  // Each key is tried over the whole file before the next one, so an earlier key anywhere wins
  // over a later key on an earlier line. With key "cpu", the line "cpu MHz : 2400" is passed over
  // because 'M' is neither a blank nor a colon, while "cpu : POWER9" gives "POWER9".
  for (const char* key : {"model name", "Processor", "cpu model", "cpu", "uarch"}) {
    const std::size_t keyLength = std::strlen(key);
    for (const char* line = cpuinfo; *line != '\0';) {
      const char* end = std::strchr(line, '\n');
      if (end == nullptr) end = line + std::strlen(line);
      if (std::strncmp(line, key, keyLength) == 0) {
        const char* p = line + keyLength;
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        if (p < end && *p == ':') {
          ++p;
          while (p < end && (*p == ' ' || *p == '\t')) ++p;
          // A key with an empty value is passed over and the search goes on.
          if (p < end) {
            copyText(out, capacity, p, static_cast<std::size_t>(end - p));
            return;
          }
        }
      }
      // Steps past the newline, or stops on a last line that has none.
      line = *end == '\0' ? end : end + 1;
    }
  }
}

// The logical processors of a list such as "0-3,8,10-11".
std::int32_t countCpuList(const char* list) {
  std::int32_t count = 0;
  const char* p = list;
  // Reads first or first-last ranges joined by commas; the first other character, such as the
  // file's trailing newline, ends the list. For example, "0-3,8\n" counts 4 + 1 = 5.
  while (*p >= '0' && *p <= '9') {
    const std::int64_t first = leadingNumber(p);
    std::int64_t last = first;
    if (*p == '-') {
      ++p;
      last = leadingNumber(p);
    }
    // A descending range such as "5-2" adds nothing.
    if (last >= first) count += static_cast<std::int32_t>(last - first + 1);
    if (*p != ',') break;
    ++p;
  }
  return count;
}

} // namespace

void readCaches(const char* directory, SystemInfo& info) {
  info.cacheCount = 0;
  const std::size_t directoryLength = std::strlen(directory);
  // Tries index0 to index31 and keeps at most kMaxCaches; the index is written with one or two
  // digits.
  for (int index = 0; index < 32 && info.cacheCount < kMaxCaches; ++index) {
    char path[4096 + 64];
    char text[256];
    // Leaves room for "/index", two digits, and the longest field "/shared_cpu_list" with its NUL:
    // 6 + 2 + 16 + 1 = 25, under 32.
    if (directoryLength + 32 > sizeof path) return;
    std::size_t length = 0;
    copyText(path, sizeof path, directory, directoryLength);
    length = directoryLength;
    copyText(path + length, sizeof path - length, "/index", 6);
    length += 6;
    if (index >= 10) path[length++] = static_cast<char>('0' + index / 10);
    path[length++] = static_cast<char>('0' + index % 10);
    // Each call writes its name over the previous field name and returns the one shared text
    // buffer, so a result lasts only until the next call. That is why type is copied before level
    // is read.
    const auto field = [&](const char* name) {
      copyText(path + length, sizeof path - length, name, std::strlen(name));
      readSmallFile(path, text, sizeof text);
      return text;
    };
    const char* type = field("/type");
    if (*type == '\0') break; // no more caches
    CacheInfo& cache = info.caches[info.cacheCount];
    std::size_t typeLength = 0;
    while (type[typeLength] != '\0' && type[typeLength] != '\n') ++typeLength;
    copyText(cache.type, sizeof cache.type, type, typeLength);
    const char* level = field("/level");
    cache.level = static_cast<std::int32_t>(leadingNumber(level));
    const char* size = field("/size");
    std::int64_t bytes = leadingNumber(size);
    constexpr std::int64_t kKibibyte = 1024;
    // leadingNumber leaves size on the unit letter: "32K" gives 32 * 1024 = 32768 bytes, and "8M"
    // gives 8388608.
    if (*size == 'K') bytes *= kKibibyte;
    if (*size == 'M') bytes *= kKibibyte * kKibibyte;
    if (*size == 'G') bytes *= kKibibyte * kKibibyte * kKibibyte;
    cache.size = bytes;
    cache.sharing = countCpuList(field("/shared_cpu_list"));
    // The slot is filled before it is judged. A cache without a level or a size is not counted, so
    // the next index overwrites that slot.
    if (cache.level > 0 && cache.size > 0) ++info.cacheCount;
  }
}

namespace {

// "0.52 0.58 0.59 1/123 4567": three averages with two decimals.
void readLoad(SystemInfo& info) {
  char text[128];
  readSmallFile("/proc/loadavg", text, sizeof text);
  const char* p = text;
  for (int i = 0; i < 3; ++i) {
    const char* start = p;
    const std::int64_t whole = leadingNumber(p);
    // Each average must be digits, a point and exactly two decimals, then a blank or a newline.
    // Any other shape, or an unreadable file, returns with loadKnown still false, though earlier
    // averages may already be stored. For example, "0.52" gives 0 * 100 + 52 = 52.
    if (p == start || *p != '.') return;
    ++p;
    const char* decimals = p;
    const std::int64_t fraction = leadingNumber(p);
    if (p - decimals != 2 || (*p != ' ' && *p != '\n')) return;
    info.loadHundredths[i] = static_cast<std::int32_t>(whole * 100 + fraction);
    while (*p == ' ') ++p;
  }
  info.loadKnown = true;
}

} // namespace

void readSystemInfo(SystemInfo& info) {
  // Every field is reset to its unknown value first, so each reader below fills only what it
  // finds.
  info = {};
  const std::time_t seconds = std::time(nullptr);
  std::tm utc{};
  // When time gives -1 or gmtime_r fails, now stays all zero.
  if (seconds != static_cast<std::time_t>(-1) && gmtime_r(&seconds, &utc) != nullptr) {
    info.now = {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour,        utc.tm_min,     utc.tm_sec};
  }
  // gethostname is given one byte less than the buffer and the last byte is set to NUL, since a
  // cut name need not be terminated.
  if (gethostname(info.hostName, sizeof info.hostName - 1) != 0) info.hostName[0] = '\0';
  info.hostName[sizeof info.hostName - 1] = '\0';
  const ssize_t length = readlink("/proc/self/exe", info.executable, sizeof info.executable - 1);
  // readlink does not terminate its result, so the NUL is placed at the returned length, or at 0
  // when it returns -1.
  info.executable[length > 0 ? length : 0] = '\0';
  readProcessorModel(info.processor, sizeof info.processor);
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 when the count is unknown, and that is stored as 0.
  info.cores = cores > 0 ? static_cast<std::int32_t>(cores) : 0;
  readCaches("/sys/devices/system/cpu/cpu0/cache", info);
  readLoad(info);
}

std::string_view textLineEnd() { return "\n"; }

} // namespace platform
