#include "platform/win32_unicode.h"

#include <climits>
#include <cstdint>

#include "platform/utf8.h"

namespace platform::win32 {
namespace {

// Room in front of an absolute path for the long form's prefix: "\\?\UNC"
// replaces the first of the two backslashes of "\\server\share".
constexpr std::size_t kPrefixRoom = 6;

wchar_t given[kWidePathCapacity];              // the name as given, in UTF-16
wchar_t full[kPrefixRoom + kWidePathCapacity]; // its prefix room, then its absolute path

bool startsWith(const wchar_t* text, const wchar_t* prefix) {
  for (; *prefix != L'\0'; ++text, ++prefix) {
    if (*text != *prefix) return false;
  }
  return true;
}

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The NUL-terminated UTF-8 name in UTF-16, in given. nullptr with error set
// to the system's code when the name is not UTF-8 (a surrogate in WTF-8 form
// included: ERROR_NO_UNICODE_TRANSLATION) or is longer than any path
// (ERROR_FILENAME_EXCED_RANGE).
const wchar_t* wideName(const char* name, DWORD& error) {
  // The length -1 converts the NUL too: an empty name gives an empty name.
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, given,
                                        static_cast<int>(kWidePathCapacity));
  if (units == 0) {
    const DWORD reason = GetLastError();
    error = reason == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : reason;
    return nullptr;
  }
  return given;
}

// The absolute path of the UTF-16 name wide, after the prefix room of full.
const wchar_t* fullPathOf(const wchar_t* wide, DWORD& error) {
  wchar_t* const out = full + kPrefixRoom;
  const DWORD room = static_cast<DWORD>(kWidePathCapacity);
  const DWORD length = GetFullPathNameW(wide, room, out, nullptr);
  if (length == 0) {
    error = GetLastError();
    return nullptr;
  }
  if (length >= room) { // the result and its NUL do not fit
    error = ERROR_FILENAME_EXCED_RANGE;
    return nullptr;
  }
  return out;
}

} // namespace

const wchar_t* fullPath(const char* name, DWORD& error) {
  const wchar_t* wide = wideName(name, error);
  if (wide == nullptr) return nullptr;
  return fullPathOf(wide, error);
}

const wchar_t* systemName(const char* name, DWORD& error) {
  const wchar_t* wide = wideName(name, error);
  if (wide == nullptr) return nullptr;
  // A long form ("\\?\") or a device form ("\\.\") is taken as it stands.
  if (startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) return wide;
  DWORD ignored = 0;
  const wchar_t* absolute = fullPathOf(wide, ignored); // the name converted once
  if (absolute == nullptr) return given;               // the name as given, as on other systems
  const bool onDrive = absolute[0] != L'\0' && absolute[1] == L':' && absolute[2] == L'\\';
  const bool onShare = absolute[0] == L'\\' && absolute[1] == L'\\' && absolute[2] != L'\0' &&
                       absolute[2] != L'?' && absolute[2] != L'.';
  if (onDrive) {
    // "\\?\" in the last four places of the prefix room.
    wchar_t* const start = full + kPrefixRoom - 4;
    start[0] = L'\\';
    start[1] = L'\\';
    start[2] = L'?';
    start[3] = L'\\';
    return start;
  }
  if (onShare) {
    // "\\?\UNC" over the prefix room and the first backslash of "\\server".
    const wchar_t kPrefix[] = L"\\\\?\\UNC";
    for (std::size_t i = 0; i + 1 < sizeof kPrefix / sizeof kPrefix[0]; ++i) full[i] = kPrefix[i];
    return full;
  }
  return given; // a device ("\\.\NUL") or another form: the name as given
}

DWORD toUtf8(const wchar_t* text, std::size_t length, char* out, std::size_t capacity) {
  if (capacity == 0) return ERROR_FILENAME_EXCED_RANGE;
  out[0] = '\0';
  if (length == 0) return 0;
  if (length > static_cast<std::size_t>(INT_MAX)) return ERROR_FILENAME_EXCED_RANGE;
  const std::size_t room = capacity - 1 < INT_MAX ? capacity - 1 : INT_MAX;
  const int bytes =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(length), out,
                          static_cast<int>(room), nullptr, nullptr);
  if (bytes <= 0) {
    const DWORD reason = GetLastError();
    out[0] = '\0';
    return reason == ERROR_INSUFFICIENT_BUFFER ? ERROR_FILENAME_EXCED_RANGE : reason;
  }
  out[bytes] = '\0';
  return 0;
}

std::size_t environmentEntryToWtf8(const wchar_t* text, std::size_t length, char* out,
                                   std::size_t room) {
  if (length == 0) return 0;
  if (length <= static_cast<std::size_t>(INT_MAX) / 3) {
    // Valid UTF-16: the system's conversion (each unit gives at most three bytes).
    const std::size_t most = 3 * length;
    const int space = out == nullptr ? 0 : static_cast<int>(room < most ? room : most);
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text,
                                          static_cast<int>(length), out, space, nullptr, nullptr);
    if (bytes > 0) return static_cast<std::size_t>(bytes);
  }
  // An unpaired surrogate: every code point by hand, the lone surrogate too.
  std::size_t count = 0;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t point = text[i];
    if (isHighSurrogate(text[i]) && i + 1 < length && isLowSurrogate(text[i + 1])) {
      point =
          0x10000 + ((point - 0xD800) << 10) + (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    count += utf8::encode(point, out == nullptr ? nullptr : out + count);
  }
  return count;
}

} // namespace platform::win32
