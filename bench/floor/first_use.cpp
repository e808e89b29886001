// What each kind of GL work costs the first time a process does it, at full
// screen on the current display: the history texture's creation (T), the
// textured draw-back quad (R), the fade quad (F), 400,000 points in
// immediate mode (P) and the copy of the frame into the texture (C), in the
// order given by the letters of the only argument (default TRFPC, the
// screensaver's order). Each piece ends with glFinish and is printed in ms;
// a second round shows the same work once everything has been used before.
// On Mesa's llvmpipe the first fade, draw-back and copy pay for code that is
// generated at run time (triangle setup, texture sampling, the blit), which
// drawing points alone never needs.

#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

static const char* order = "TRFPC";
static int width = 0, height = 0;
static GLuint texture = 0;

static double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static void runPiece(char piece) {
  switch (piece) {
    case 'T': {
      std::vector<unsigned char> black(static_cast<size_t>(width) * height * 3);
      if (texture == 0) glGenTextures(1, &texture);
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, black.data());
      break;
    }
    case 'R':
      glDisable(GL_BLEND);
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glBegin(GL_QUADS);
      glTexCoord2f(0.0f, 0.0f);
      glVertex3f(-1.0f, -1.0f, 0.0f);
      glTexCoord2f(1.0f, 0.0f);
      glVertex3f(1.0f, -1.0f, 0.0f);
      glTexCoord2f(1.0f, 1.0f);
      glVertex3f(1.0f, 1.0f, 0.0f);
      glTexCoord2f(0.0f, 1.0f);
      glVertex3f(-1.0f, 1.0f, 0.0f);
      glEnd();
      glDisable(GL_TEXTURE_2D);
      glEnable(GL_BLEND);
      break;
    case 'F':
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColor4f(0.0f, 0.0f, 0.0f, 0.4f);
      glBegin(GL_QUADS);
      glVertex3f(-1.0f, -1.0f, 0.0f);
      glVertex3f(1.0f, -1.0f, 0.0f);
      glVertex3f(1.0f, 1.0f, 0.0f);
      glVertex3f(-1.0f, 1.0f, 0.0f);
      glEnd();
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
    case 'P':
      glBegin(GL_POINTS);
      for (int j = 0; j < 400000; ++j) {
        glColor4f(0.7f, 0.8f, 0.9f, 0.008f);
        glVertex3f((j % 1000) * 0.0018f - 0.9f, (j / 1000) * 0.0045f - 0.9f, 0.0f);
      }
      glEnd();
      break;
    case 'C':
      glReadBuffer(GL_BACK);
      glBindTexture(GL_TEXTURE_2D, texture);
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
      break;
    default:
      break;
  }
  glFinish();
}

static void onIdle() {
  for (int round = 1; round <= 2; ++round) {
    std::printf("round %d:", round);
    for (const char* c = order; *c != '\0'; ++c) {
      double t0 = nowMs();
      runPiece(*c);
      std::printf(" %c %.1f ms", *c, nowMs() - t0);
    }
    double t0 = nowMs();
    glutSwapBuffers();
    glFinish();
    std::printf(" swap %.1f ms\n", nowMs() - t0);
  }
  std::exit(0);
}

int main(int argc, char** argv) {
  if (argc > 1) order = argv[1];
  int glutArgc = 1;
  glutInit(&glutArgc, argv);
  glutInitWindowSize(1280, 720);
  glutInitWindowPosition(0, 0);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutCreateWindow("first use");
  glutFullScreen();
  glEnable(GL_BLEND);
  glPointSize(6.0f);
  glutDisplayFunc([] {});
  glutReshapeFunc([](int w, int h) {
    width = w;
    height = h;
    glViewport(0, 0, w, h);
  });
  glutIdleFunc(onIdle);
  glutMainLoop();
  return 0;
}
