#include "bench_window.h"

#include <GL/freeglut.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "show/show.h"
#include "show/show_internal.h"
#include "render/render.h"

bool benchWindowOfSize(benchmark::State& state, int width, int height) {
  static bool open = false;
  if (!open) {
    if (std::getenv("DISPLAY") == nullptr) {
      state.SkipWithError("no DISPLAY: run under an X server, e.g. tests/support/with-xvfb 1920x1080 quillora_bench");
      return false;
    }
    static char name[] = "quillora-bench";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    glutInit(&argc, argv);
    glutInitWindowSize(width, height);
    glutInitWindowPosition(0, 0);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutCreateWindow("quillora-bench");
    glutDisplayFunc([] {});
    glutReshapeFunc(resizeShow);
    setFixedGlState();
    open = true;
  }
  glutReshapeWindow(width, height);
  for (int i = 0; i < 400; ++i) {
    glutMainLoopEvent();
    if (glutGet(GLUT_WINDOW_WIDTH) == width && glutGet(GLUT_WINDOW_HEIGHT) == height) break;
  }
  if (glutGet(GLUT_WINDOW_WIDTH) != width || glutGet(GLUT_WINDOW_HEIGHT) != height) {
    state.SkipWithError("the window did not take the size (is the screen large enough?)");
    return false;
  }
  resizeShow(width, height);
  glutSwapBuffers();  // the first swap after a resize reallocates the buffers
  return true;
}

int rasteriserThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
      char name[32] = {};
      if (FILE* f = std::fopen(path.c_str(), "r")) {
        if (std::fgets(name, sizeof name, f) != nullptr && std::strncmp(name, "llvmpipe-", 9) == 0) ++count;
        std::fclose(f);
      }
    }
    closedir(dir);
  }
  return count;
}
