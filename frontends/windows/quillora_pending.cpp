// quillora-pending.exe PATH...: takes the files at PATH out of what Windows
// renames or deletes when it next starts (PendingFileRenameOperations, and
// PendingFileRenameOperations2 where Windows keeps more of them there), so
// that a change an earlier install or uninstall left to the restart cannot
// undo a later one. quillora-setup.exe and its uninstaller run it from their
// temporary folder, with the administrator's rights that the Session
// Manager's key needs. Says what it took out on stdout; status 0 when every
// value could be read and, where it changed, written back, 1 (with the reason
// on stderr) otherwise, 2 for no PATH.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontends/windows/pending_renames.h"

static const wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
static const wchar_t* const kValues[] = {L"PendingFileRenameOperations", L"PendingFileRenameOperations2"};

// Reads one value's list; false (with a message) when it exists but cannot
// be read as a list. A value that is not there is an empty list.
static bool readList(HKEY key, const wchar_t* name, std::wstring& list) {
  list.clear();
  DWORD type = 0, bytes = 0;
  LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
  if (status == ERROR_FILE_NOT_FOUND) return true;
  if (status == ERROR_SUCCESS && type != REG_MULTI_SZ) {
    std::fwprintf(stderr, L"quillora-pending: %ls is not a list of strings (type %lu)\n", name, type);
    return false;
  }
  list.resize(bytes / sizeof(wchar_t) + 1);
  if (status == ERROR_SUCCESS)
    status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(list.data()), &bytes);
  if (status != ERROR_SUCCESS) {
    std::fwprintf(stderr, L"quillora-pending: cannot read %ls (error %ld)\n", name, status);
    return false;
  }
  list.resize(bytes / sizeof(wchar_t));
  return true;
}

static bool writeList(HKEY key, const wchar_t* name, const std::wstring& list) {
  LSTATUS status = list.empty() ? RegDeleteValueW(key, name)
                                : RegSetValueExW(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                                                 static_cast<DWORD>(list.size() * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) std::fwprintf(stderr, L"quillora-pending: cannot write %ls (error %ld)\n", name, status);
  return status == ERROR_SUCCESS;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fwprintf(stderr, L"usage: quillora-pending PATH...\n");
    return 2;
  }
  std::vector<std::wstring> paths(argv + 1, argv + argc);
  HKEY key = nullptr;
  LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
  if (opened != ERROR_SUCCESS) {
    std::fwprintf(stderr, L"quillora-pending: cannot open the Session Manager's key (error %ld)\n", opened);
    return 1;
  }
  bool ok = true;
  for (const wchar_t* name : kValues) {
    std::wstring list;
    if (!readList(key, name, list)) {
      ok = false;
      continue;
    }
    int removed = 0;
    std::wstring kept = pendingWithout(list, paths, removed);
    if (removed == 0) continue;
    if (writeList(key, name, kept))
      std::wprintf(L"quillora-pending: %d change(s) left to the restart taken out of %ls\n", removed, name);
    else
      ok = false;
  }
  RegCloseKey(key);
  return ok ? 0 : 1;
}
