// The screensaver's command line as Windows writes it: each switch in its
// spellings, handles after a space or a colon, and what is refused.

#include <gtest/gtest.h>

#include "frontends/windows/scr_arguments.h"

TEST(ScrArguments, EverySwitchInEverySpelling) {
  struct Case {
    const char* line;
    ScrMode mode;
    bool hasWindow;
    uint64_t window;
  };
  const Case cases[] = {
      {"/s", ScrMode::kShow, false, 0},
      {"/S", ScrMode::kShow, false, 0},
      {"-s", ScrMode::kShow, false, 0},
      {"  /s  ", ScrMode::kShow, false, 0},
      {"/p 1234", ScrMode::kPreview, true, 1234},
      {"/P:1234", ScrMode::kPreview, true, 1234},
      {"-p\t987654321", ScrMode::kPreview, true, 987654321},
      {"/p:  42", ScrMode::kPreview, true, 42},
      {"/p 18446744073709551615", ScrMode::kPreview, true, UINT64_MAX},
      {"/c", ScrMode::kConfigure, false, 0},
      {"/C:5678", ScrMode::kConfigure, true, 5678},
      {"-c 77", ScrMode::kConfigure, true, 77},
      {"", ScrMode::kConfigure, false, 0},
      {" \t ", ScrMode::kConfigure, false, 0},
      {nullptr, ScrMode::kConfigure, false, 0},
      {"/a", ScrMode::kPassword, false, 0},
      {"/A 3030", ScrMode::kPassword, true, 3030},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line != nullptr ? c.line : "(null)");
    ScrCommand command = parseScrCommandLine(c.line);
    EXPECT_EQ(command.mode, c.mode);
    EXPECT_EQ(command.hasWindow, c.hasWindow);
    EXPECT_EQ(command.window, c.window);
  }
}

TEST(ScrArguments, APreviewWithoutAUsableHandleHasNoWindow) {
  // Windows never sends these; the program then ends quietly with status 1.
  for (const char* line : {"/p", "/p:", "/p abc", "/p:12x", "/p -5", "/p 18446744073709551616"}) {
    SCOPED_TRACE(line);
    ScrCommand command = parseScrCommandLine(line);
    EXPECT_EQ(command.mode, ScrMode::kPreview);
    EXPECT_FALSE(command.hasWindow);
  }
}

TEST(ScrArguments, AShowMayEndWithTheFrameRate) {
  struct Case {
    const char* line;
    ScrMode mode;
    bool frameRate;
    bool hasWindow;
    uint64_t window;
  };
  const Case cases[] = {
      {"/s /fps", ScrMode::kShow, true, false, 0},
      {"-S -FPS  ", ScrMode::kShow, true, false, 0},
      {"/s\t/Fps", ScrMode::kShow, true, false, 0},
      {"/p 1234 /fps", ScrMode::kPreview, true, true, 1234},
      {"/p:1234 -fps", ScrMode::kPreview, true, true, 1234},
      {"/p /fps", ScrMode::kPreview, true, false, 0},
      {"/s", ScrMode::kShow, false, false, 0},
      {"/p 1234", ScrMode::kPreview, false, true, 1234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScrCommand command = parseScrCommandLine(c.line);
    EXPECT_EQ(command.mode, c.mode);
    EXPECT_EQ(command.frameRate, c.frameRate);
    EXPECT_EQ(command.hasWindow, c.hasWindow);
    EXPECT_EQ(command.window, c.window);
  }
}

TEST(ScrArguments, AnythingElseIsUsage) {
  for (const char* line : {"s", "/", "-", "/x", "/ s", "/sx", "/sp 12", "/s 12", "/s:12", "/p 12 13", "/p12",
                           "/c:abc", "/c 5 /s", "/s /p 12", "//s", "--s", "/S:",
                           // The frame rate: last, after a show, once, as a word of its own.
                           "/fps", "/fps /s", "/c /fps", "/a /fps", "/s/fps", "/s /fps /fps", "/s fps", "/s /fpsx",
                           "/p /fps 12", "/s /fp"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(parseScrCommandLine(line).mode, ScrMode::kUsage);
  }
}

TEST(ScrArguments, UsageListsTheAcceptedForms) {
  for (const char* form : {"/s", "/s /fps", "/p HWND", "/p:HWND", "/c", "/c:HWND", "/a"}) {
    EXPECT_NE(std::string(kScrUsageText).find(form), std::string::npos) << form;
  }
}
