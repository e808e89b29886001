#include "frontends/x11/window_picture.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdio>
#include <cstring>

// The window's pictures' state, in one block.
static struct {
  Display* display = nullptr;  // a connection of its own
  Window window = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  bool shared = false;         // MIT-SHM works on this connection
  int completionType = 0;      // the event type of a put's completion
  XImage* image = nullptr;     // the shared image, of the last picture's size
  XShmSegmentInfo segment = {};
  bool putPending = false;     // a shared put the server has not said it is done with
} shown;

bool visualTakesPicture(Display* display, Visual* visual, int depth) {
  if (visual == nullptr || visual->c_class != TrueColor || (depth != 24 && depth != 32)) return false;
  if (visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff) return false;
  // The pixels are B, G, R, A in memory: 32-bit words, least significant byte first.
  if (ImageByteOrder(display) != LSBFirst) return false;
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  bool thirtyTwo = false;
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == depth) thirtyTwo = formats[i].bits_per_pixel == 32;
  if (formats != nullptr) XFree(formats);
  return thirtyTwo;
}

// An attach the server refuses (a display across the network has no memory
// to share with us) is an answer here, not an error.
static bool attachRefused = false;
static int onAttachError(Display*, XErrorEvent*) {
  attachRefused = true;
  return 0;
}

static void dropSharedImage() {
  if (shown.image == nullptr) return;
  XShmDetach(shown.display, &shown.segment);
  XSync(shown.display, False);
  shown.image->data = nullptr;
  XDestroyImage(shown.image);
  shmdt(shown.segment.shmaddr);
  shown.image = nullptr;
  shown.segment = {};
}

// A shared image of width × height, or none (and no shared puts from then
// on) where the server will not attach it.
static bool makeSharedImage(int width, int height) {
  dropSharedImage();
  XImage* image = XShmCreateImage(shown.display, shown.visual, static_cast<unsigned>(shown.depth), ZPixmap, nullptr,
                                  &shown.segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image == nullptr) return false;
  size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
  shown.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shown.segment.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  shown.segment.shmaddr = image->data = static_cast<char*>(shmat(shown.segment.shmid, nullptr, 0));
  shown.segment.readOnly = True;
  bool mapped = shown.segment.shmaddr != reinterpret_cast<char*>(-1);
  if (mapped) {
    XSync(shown.display, False);
    XErrorHandler previous = XSetErrorHandler(onAttachError);
    attachRefused = false;
    XShmAttach(shown.display, &shown.segment);
    XSync(shown.display, False);
    XSetErrorHandler(previous);
  }
  // Marked for removal now: it goes once both sides have let it go, however
  // the process ends.
  shmctl(shown.segment.shmid, IPC_RMID, nullptr);
  if (!mapped || attachRefused) {
    if (mapped) shmdt(shown.segment.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    shown.segment = {};
    return false;
  }
  shown.image = image;
  return true;
}

bool openWindowPicture(const char* displayName, Window window, char* why, int whySize) {
  shown.display = XOpenDisplay(displayName);
  if (shown.display == nullptr) {
    std::snprintf(why, static_cast<size_t>(whySize), "cannot open a second connection to the X display");
    return false;
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(shown.display, window, &attributes) ||
      !visualTakesPicture(shown.display, attributes.visual, attributes.depth)) {
    std::snprintf(why, static_cast<size_t>(whySize), "the window's visual does not take 8-bit B, G, R pixels");
    XCloseDisplay(shown.display);
    shown.display = nullptr;
    return false;
  }
  shown.window = window;
  shown.visual = attributes.visual;
  shown.depth = attributes.depth;
  shown.gc = XCreateGC(shown.display, window, 0, nullptr);
  shown.shared = XShmQueryExtension(shown.display) && makeSharedImage(1, 1);
  if (shown.shared) shown.completionType = XShmGetEventBase(shown.display) + ShmCompletion;
  return true;
}

bool windowPictureShared() { return shown.shared; }

// Waits until the server says it is done with the last shared put, a second
// at most: a server that never says so must not stop the show for good.
static void awaitLastPut() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (shown.putPending) {
    while (XPending(shown.display) > 0) {
      XEvent event;
      XNextEvent(shown.display, &event);
      if (event.type == shown.completionType) shown.putPending = false;
    }
    if (!shown.putPending) return;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      shown.putPending = false;
      return;
    }
    pollfd fd = {ConnectionNumber(shown.display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

// XPutImage reads the picture as it sends it: it is put from where it lies.
static void putByXPutImage(const CpuPicture& picture) {
  XImage* image = XCreateImage(shown.display, shown.visual, static_cast<unsigned>(shown.depth), ZPixmap, 0,
                               const_cast<char*>(reinterpret_cast<const char*>(picture.pixels)),
                               static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height), 32,
                               picture.stride);
  if (image == nullptr) return;
  XPutImage(shown.display, shown.window, shown.gc, image, 0, 0, 0, 0, static_cast<unsigned>(picture.width),
            static_cast<unsigned>(picture.height));
  image->data = nullptr;  // not ours to free
  XDestroyImage(image);
  XFlush(shown.display);
}

void putWindowPicture(const CpuPicture& picture) {
  if (shown.display == nullptr || picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) return;
  awaitLastPut();
  if (shown.shared && (shown.image == nullptr || shown.image->width != picture.width || shown.image->height != picture.height))
    shown.shared = makeSharedImage(picture.width, picture.height);
  if (!shown.shared) {
    putByXPutImage(picture);
    return;
  }
  size_t row = static_cast<size_t>(picture.width) * 4u;
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(shown.image->data + static_cast<size_t>(y) * shown.image->bytes_per_line,
                picture.pixels + static_cast<size_t>(y) * picture.stride, row);
  XShmPutImage(shown.display, shown.window, shown.gc, shown.image, 0, 0, 0, 0, static_cast<unsigned>(picture.width),
               static_cast<unsigned>(picture.height), True);
  XFlush(shown.display);
  shown.putPending = true;
}
