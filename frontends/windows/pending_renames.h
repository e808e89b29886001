#pragma once
// The renames and deletions Windows leaves to its next start, as the
// registry lists them (Session Manager's PendingFileRenameOperations, a
// REG_MULTI_SZ): strings, each ended by a NUL, taken two by two, a source
// and its target, both in NT form ("\??\C:\Windows\System32\quillora.scr").
// An empty target deletes the source; a target that starts with '!' may
// replace a file already there. The list ends with one more NUL, or where
// the data ends; an empty string where a source would be ends it too (that
// is how Windows reads it). Edited here without any system call, so that it
// can be tested anywhere.

#include <string>
#include <string_view>
#include <vector>

// Whether a source or target of the list (with or without its '!' and its
// "\??\") names the file at `path` (a Win32 path, "C:\Windows\..."), without
// regard to ASCII case, as Windows compares paths.
bool pendingEntryNames(std::wstring_view entry, std::wstring_view path);

// The list without the pairs whose source or target names one of `paths`,
// in the same form; `removed` is set to the number of pairs taken out.
// What follows the list's end is dropped, and a source left without a
// target at the very end is kept as it is. A list with no pair left is
// empty (no NULs at all): the value is then to be deleted.
std::wstring pendingWithout(std::wstring_view list, const std::vector<std::wstring>& paths, int& removed);
