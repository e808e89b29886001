// The list of changes Windows makes at its next start, as the installer and
// uninstaller edit it: the pairs naming quillora.scr or quillora.scr.new go,
// every other pair stays as it was, in its order.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "frontends/windows/pending_renames.h"

// A REG_MULTI_SZ as the registry holds it: each string ended by a NUL, the
// list by one more.
static std::wstring multiString(std::initializer_list<const wchar_t*> strings) {
  std::wstring list;
  for (const wchar_t* s : strings) {
    list += s;
    list.push_back(L'\0');
  }
  list.push_back(L'\0');
  return list;
}

static const std::vector<std::wstring> kSaver = {L"C:\\windows\\system32\\quillora.scr",
                                                 L"C:\\windows\\system32\\quillora.scr.new"};
// The uninstaller's copy of itself, which NSIS always leaves to the restart.
static const wchar_t kOtherSource[] = L"\\??\\C:\\users\\me\\Temp\\~nsu.tmp\\Au_.exe";

TEST(PendingRenames, TakesOutWhatNamesEitherFileAndKeepsTheRest) {
  struct Case {
    const char* what;
    std::wstring list;
    std::wstring kept;
    int removed;
  };
  const Case cases[] = {
      {"a held uninstall's deletion, beside another program's",
       multiString({kOtherSource, L"", L"\\??\\C:\\windows\\system32\\quillora.scr", L""}),
       multiString({kOtherSource, L""}), 1},
      {"a held upgrade's rename onto the old file",
       multiString({L"\\??\\C:\\windows\\system32\\quillora.scr.new", L"!\\??\\C:\\windows\\system32\\quillora.scr",
                    kOtherSource, L""}),
       multiString({kOtherSource, L""}), 1},
      {"another file renamed onto quillora.scr: its target names it",
       multiString({L"\\??\\C:\\elsewhere\\x.scr", L"!\\??\\C:\\windows\\system32\\quillora.scr"}), L"", 1},
      {"case as Windows may write it, and the \\\\?\\ prefix",
       multiString({L"\\??\\C:\\WINDOWS\\System32\\QUILLORA.SCR", L"", L"\\\\?\\c:\\windows\\SYSTEM32\\quillora.SCR.NEW",
                    L""}),
       L"", 2},
      {"names that only look alike stay",
       multiString({L"\\??\\C:\\windows\\system32\\quillora.scr.old", L"", L"\\??\\C:\\other\\quillora.scr", L"",
                    L"\\??\\C:\\windows\\system32\\quillora.sc", L"!\\??\\C:\\windows\\system32\\quillora.scrx"}),
       multiString({L"\\??\\C:\\windows\\system32\\quillora.scr.old", L"", L"\\??\\C:\\other\\quillora.scr", L"",
                    L"\\??\\C:\\windows\\system32\\quillora.sc", L"!\\??\\C:\\windows\\system32\\quillora.scrx"}),
       0},
      {"an upgrade and then an uninstall, both held, and the other program's in between",
       multiString({L"\\??\\C:\\windows\\system32\\quillora.scr.new", L"!\\??\\C:\\windows\\system32\\quillora.scr",
                    kOtherSource, L"", L"\\??\\C:\\windows\\system32\\quillora.scr", L""}),
       multiString({kOtherSource, L""}), 2},
      {"an empty list", L"", L"", 0},
  };
  for (const Case& c : cases) {
    int removed = -1;
    EXPECT_EQ(pendingWithout(c.list, kSaver, removed), c.kept) << c.what;
    EXPECT_EQ(removed, c.removed) << c.what;
  }
}

// The list's end, as Windows reads it: the data's end, or an empty string
// where a source would be.
TEST(PendingRenames, ReadsTheListToItsEnd) {
  int removed = -1;
  // No final NUL after the last target's: the same list.
  std::wstring unended = multiString({kOtherSource, L"", L"\\??\\C:\\windows\\system32\\quillora.scr", L""});
  unended.pop_back();
  EXPECT_EQ(pendingWithout(unended, kSaver, removed), multiString({kOtherSource, L""}));
  EXPECT_EQ(removed, 1);
  // Whatever follows the end is not part of it.
  std::wstring trailing = multiString({L"\\??\\C:\\windows\\system32\\quillora.scr", L"", kOtherSource, L""});
  trailing += std::wstring(L"garbage\0\0", 9);
  EXPECT_EQ(pendingWithout(trailing, kSaver, removed), multiString({kOtherSource, L""}));
  // A source the data ends on, without its target, is kept.
  std::wstring dangling = multiString({L"\\??\\C:\\windows\\system32\\quillora.scr", L""});
  dangling.pop_back();
  dangling += kOtherSource;
  EXPECT_EQ(pendingWithout(dangling, kSaver, removed), std::wstring(kOtherSource) + L'\0' + L'\0');
  EXPECT_EQ(removed, 1);
}

TEST(PendingRenames, EntryNamesTheFileWithOrWithoutItsPrefixes) {
  const std::wstring path = L"C:\\Windows\\System32\\quillora.scr";
  EXPECT_TRUE(pendingEntryNames(L"\\??\\C:\\Windows\\System32\\quillora.scr", path));
  EXPECT_TRUE(pendingEntryNames(L"!\\??\\c:\\windows\\system32\\QUILLORA.scr", path));
  EXPECT_TRUE(pendingEntryNames(L"C:\\Windows\\System32\\quillora.scr", path));
  EXPECT_FALSE(pendingEntryNames(L"", path));  // a deletion's empty target names nothing
  EXPECT_FALSE(pendingEntryNames(L"\\??\\D:\\Windows\\System32\\quillora.scr", path));
  EXPECT_FALSE(pendingEntryNames(L"!!\\??\\C:\\Windows\\System32\\quillora.scr", path));
}
