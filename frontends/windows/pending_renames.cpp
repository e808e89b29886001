#include "frontends/windows/pending_renames.h"

static wchar_t asciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

static bool sameAsciiCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

// The Win32 path of an entry: its '!' (replace) and its NT prefix taken off.
static std::wstring_view win32PathOf(std::wstring_view entry) {
  if (!entry.empty() && entry.front() == L'!') entry.remove_prefix(1);
  for (std::wstring_view prefix : {std::wstring_view(L"\\??\\"), std::wstring_view(L"\\\\?\\")})
    if (entry.substr(0, prefix.size()) == prefix) {
      entry.remove_prefix(prefix.size());
      break;
    }
  return entry;
}

bool pendingEntryNames(std::wstring_view entry, std::wstring_view path) {
  return !entry.empty() && sameAsciiCase(win32PathOf(entry), path);
}

// The string that starts at `at` (up to its NUL or the list's end); `at`
// moves past its NUL. False when the list has ended before it.
static bool nextString(std::wstring_view list, size_t& at, std::wstring_view& string) {
  if (at >= list.size()) return false;
  size_t end = list.find(L'\0', at);
  if (end == std::wstring_view::npos) end = list.size();
  string = list.substr(at, end - at);
  at = end + 1;
  return true;
}

static bool namesAny(std::wstring_view entry, const std::vector<std::wstring>& paths) {
  for (const std::wstring& path : paths)
    if (pendingEntryNames(entry, path)) return true;
  return false;
}

static void append(std::wstring& list, std::wstring_view string) {
  list.append(string);
  list.push_back(L'\0');
}

std::wstring pendingWithout(std::wstring_view list, const std::vector<std::wstring>& paths, int& removed) {
  std::wstring kept;
  removed = 0;
  size_t at = 0;
  std::wstring_view source, target;
  while (nextString(list, at, source) && !source.empty()) {
    if (!nextString(list, at, target)) {
      append(kept, source);  // no target: kept for Windows to make of it what it does
      break;
    }
    if (namesAny(source, paths) || namesAny(target, paths)) {
      ++removed;
      continue;
    }
    append(kept, source);
    append(kept, target);
  }
  if (!kept.empty()) kept.push_back(L'\0');  // the list's end
  return kept;
}
