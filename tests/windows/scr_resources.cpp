// scr_resources SCR VERSION: reads quillora.scr's resources back through
// Win32, as Screen Saver Settings and Explorer do: string 1 (the name the
// settings list shows), the version block (numbers and texts, VERSION being
// the project's "MAJOR.MINOR"), the icon group and the manifest.
// Prints one line per check; exits 0 when every check passed, 1 otherwise.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static int failures = 0;

static void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
  std::fflush(stdout);
  if (!ok) ++failures;
}

// A Unix path as wine's drive Z: has it; Windows paths as they are.
static std::string windowsPath(const char* path) {
  std::string p = path[0] == '/' ? std::string("Z:") + path : std::string(path);
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

static void checkName(HMODULE module) {
  char text[256] = "";
  int length = LoadStringA(module, 1, text, sizeof text);
  std::printf("   string 1: \"%s\"\n", text);
  check(length == 8 && std::strcmp(text, "Quillora") == 0, "string 1 is \"Quillora\"");
}

static std::string versionText(std::vector<char>& block, const char* name) {
  char query[128];
  std::snprintf(query, sizeof query, "\\StringFileInfo\\040904B0\\%s", name);
  char* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), query, reinterpret_cast<void**>(&value), &length) || value == nullptr) return "";
  std::printf("   %s: \"%s\"\n", name, value);
  return value;
}

static void checkVersion(const std::string& file, const char* version) {
  unsigned major = 0, minor = 0;
  if (std::sscanf(version, "%u.%u", &major, &minor) < 1) std::printf("FAIL: cannot read the version %s\n", version);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
  check(size > 0, "the file has a version block");
  if (size == 0) return;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(file.c_str(), 0, size, block.data())) return check(false, "the version block reads");
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length);
  const DWORD expected = (major << 16) | minor;  // the high word is the major version
  bool numbers = fixed != nullptr && fixed->dwSignature == 0xFEEF04BD && fixed->dwFileVersionMS == expected &&
                 fixed->dwFileVersionLS == 0 && fixed->dwProductVersionMS == expected &&
                 fixed->dwFileType == VFT_APP;
  if (fixed != nullptr)
    std::printf("   file version %u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)},
                unsigned{LOWORD(fixed->dwFileVersionMS)}, unsigned{HIWORD(fixed->dwFileVersionLS)},
                unsigned{LOWORD(fixed->dwFileVersionLS)});
  check(numbers, "file and product version numbers are the project's version, an application's");
  check(versionText(block, "FileVersion") == version && versionText(block, "ProductVersion") == version,
        "the version texts are the project's version");
  check(versionText(block, "ProductName") == "Quillora", "the product name is Quillora");
  check(versionText(block, "OriginalFilename") == "quillora.scr", "the file name is quillora.scr");
  check(versionText(block, "FileDescription").find("Quillora") != std::string::npos, "the description names Quillora");
  check(versionText(block, "LegalCopyright").find("Copyright") != std::string::npos, "there is a copyright line");
}

#pragma pack(push, 2)
struct IconGroupEntry {
  BYTE width, height, colours, reserved;  // 0 for 256
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
struct IconGroup {
  WORD reserved, type, count;
  IconGroupEntry entries[1];
};
#pragma pack(pop)

static void checkIcon(HMODULE module) {
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(100), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  check(found != nullptr, "an icon group (100)");
  if (found == nullptr) return;
  const IconGroup* group = static_cast<const IconGroup*>(LockResource(LoadResource(module, found)));
  bool sizes[4] = {};  // 16, 32, 48, 256
  bool imagesThere = group != nullptr && group->type == 1 && group->count > 0;
  for (WORD i = 0; group != nullptr && i < group->count; ++i) {
    const IconGroupEntry& entry = group->entries[i];
    int side = entry.width == 0 ? 256 : entry.width;
    std::printf("   icon %u: %dx%d, %u bits\n", entry.id, side, entry.height == 0 ? 256 : entry.height, entry.bitCount);
    sizes[0] |= side == 16;
    sizes[1] |= side == 32;
    sizes[2] |= side == 48;
    sizes[3] |= side == 256;
    imagesThere &= FindResourceA(module, MAKEINTRESOURCEA(entry.id), MAKEINTRESOURCEA(3)) != nullptr;  // RT_ICON
  }
  check(imagesThere, "every image of the group is there");
  check(sizes[0] && sizes[1] && sizes[2] && sizes[3], "the icon comes at 16, 32, 48 and 256 pixels");
}

static void checkManifest(HMODULE module) {
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST, the process's own
  check(found != nullptr, "a manifest (1)");
  if (found == nullptr) return;
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
  std::string text(bytes, SizeofResource(module, found));
  const struct {
    const char* needle;
    const char* what;
  } parts[] = {
      {"<dpiAwareness", "per-monitor DPI awareness is declared"},
      {"PerMonitorV2", "the manifest asks for PerMonitorV2"},
      {"true/pm</dpiAware>", "the older dpiAware fallback is there"},
      {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "Windows 7 is a supported system"},
      {"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "Windows 8 is a supported system"},
      {"{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "Windows 8.1 is a supported system"},
      {"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "Windows 10 and 11 are supported systems"},
      {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", "common controls 6"},
  };
  for (const auto& part : parts) check(text.find(part.needle) != std::string::npos, part.what);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: scr_resources SCR VERSION\n");
    return 2;
  }
  std::string file = windowsPath(argv[1]);
  HMODULE module = LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  check(module != nullptr, "the file loads as resources");
  if (module == nullptr) return 1;
  checkName(module);
  checkVersion(file, argv[2]);
  checkIcon(module);
  checkManifest(module);
  return failures == 0 ? 0 : 1;
}
