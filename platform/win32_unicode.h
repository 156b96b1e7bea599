// UTF-8 and UTF-16 where the Windows backend meets the system. Names, the
// environment and reason texts travel through the program as UTF-8; the
// wide-character services take and give UTF-16. A conversion refuses what is
// not valid in its encoding rather than put another character in its place:
// no best-fit mapping, no replacement character, so a name never reaches the
// system as a different name. Nothing here allocates; the names live in
// static buffers of this file, one name at a time (the program has one
// thread).
//
// WTF-8 (platform/utf8.h: UTF-8 with an unpaired surrogate written as if it
// were a character) is written in one place only, environmentEntryToWtf8,
// for a variable whose UTF-16 is not valid; environmentValue gives it so. It
// is accepted nowhere: fullPath and systemName refuse a name that holds such
// bytes (ERROR_NO_UNICODE_TRANSLATION), so openFile and absolutePath fail
// with the system's reason and fileStatus finds no file; toUtf8 refuses
// UTF-16 that would need them (an absolute path, a reason text); the failure
// line writes them as \xHH.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>

namespace platform::win32 {

// The longest path the system takes, in UTF-16 units and with its NUL.
inline constexpr std::size_t kWidePathCapacity = 32768;

// The absolute path of name against the current directory, as
// GetFullPathNameW makes it (".", ".." and "/" resolved), in UTF-16, in a
// static buffer that the next call of fullPath or systemName overwrites.
// nullptr with error set to the system's code when there is none, when name
// is not UTF-8 (ERROR_NO_UNICODE_TRANSLATION) or when name or its path is
// longer than any path (ERROR_FILENAME_EXCED_RANGE).
const wchar_t* fullPath(const char* name, DWORD& error);

// The name that the wide-character services are given for name: its absolute
// path in the long form, "\\?\C:\dir\name" or "\\?\UNC\server\share\name",
// which no 260-character limit applies to, when the absolute path can be had
// and is one on a drive or a share. Otherwise (a device such as "NUL", a name
// already in a long or device form, an absolute path that does not fit) the
// name as given. nullptr with error set when name is not UTF-8 or does not
// fit. In a static buffer as above.
const wchar_t* systemName(const char* name, DWORD& error);

// Converts length UTF-16 units at text into UTF-8 at out, whose capacity
// bytes take the result and its NUL. Returns 0, or the system's code with out
// left empty: ERROR_NO_UNICODE_TRANSLATION when the text is not valid UTF-16
// (an unpaired surrogate), ERROR_FILENAME_EXCED_RANGE when the result does
// not fit.
DWORD toUtf8(const wchar_t* text, std::size_t length, char* out, std::size_t capacity);

// Bytes of the environment entry at text (length UTF-16 units) in WTF-8,
// without a NUL. A valid entry gives its UTF-8; an unpaired surrogate, which
// UTF-8 cannot hold, gives the three bytes of its code point (0xED, 0xA0 to
// 0xBF, a continuation byte), which no conversion back to UTF-16 accepts: a
// file named by such a variable is refused by the system's boundary rather
// than taken for another name. With out nullptr only counts; otherwise out
// has room bytes, as many as the count gave.
std::size_t environmentEntryToWtf8(const wchar_t* text, std::size_t length, char* out,
                                   std::size_t room);

} // namespace platform::win32
