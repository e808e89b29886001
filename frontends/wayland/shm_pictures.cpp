// The CPU drawer's pictures on an output, with no GL at all: wl_shm buffers
// of the drawable's physical size in one pool of shared memory, XRGB8888
// (a little-endian word whose bytes are B, G, R and one unused, the
// drawer's kBgra order with its fourth byte ignored). Each frame's picture
// is copied into a buffer the compositor is not reading, which is then
// attached and damaged whole. A buffer is used again only once the
// compositor has released it: writing one it still reads would tear the
// picture on the screen.

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

#include "frontends/wayland/wayland_show.h"
#include "platform/processes.h"

struct ShmBuffer {
  wl_buffer* buffer;
  uint8_t* pixels;
  bool busy;  // attached, and not released yet
};

// The pool: its memory, the buffers carved from it, and their size.
static struct {
  SharedMemory memory = {nullptr, 0, -1};
  ShmBuffer buffers[kShmBuffers] = {};
  int width = 0, height = 0;
} pool;

static void onRelease(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; }
static const wl_buffer_listener bufferListener = {onRelease};

// The buffers let go: those the compositor still holds keep showing what
// they showed (their memory is never written again), and a release for
// one of them comes to no one.
static void dropShmPictures() {
  for (ShmBuffer& buffer : pool.buffers) {
    if (buffer.buffer != nullptr) wl_buffer_destroy(buffer.buffer);
    buffer = {};
  }
  platformFreeSharedMemory(pool.memory);
  pool.width = pool.height = 0;
}

bool makeShmPictures(wl_shm* shm, int width, int height) {
  dropShmPictures();
  if (width <= 0 || height <= 0) return true;  // nothing to show: no buffers
  size_t stride = static_cast<size_t>(width) * 4u;
  size_t bytes = stride * static_cast<size_t>(height);
  if (!platformMakeSharedMemory(bytes * kShmBuffers, pool.memory)) return false;
  wl_shm_pool* shared = wl_shm_create_pool(shm, pool.memory.fd, static_cast<int32_t>(pool.memory.size));
  for (int i = 0; i < kShmBuffers; ++i) {
    ShmBuffer& buffer = pool.buffers[i];
    buffer.pixels = pool.memory.bytes + bytes * static_cast<size_t>(i);
    int32_t offset = static_cast<int32_t>(bytes * static_cast<size_t>(i));
    buffer.buffer = wl_shm_pool_create_buffer(shared, offset, width, height, static_cast<int32_t>(stride),
                                              WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(buffer.buffer, &bufferListener, &buffer);
  }
  // The buffers keep the pool's memory for as long as they live.
  wl_shm_pool_destroy(shared);
  pool.width = width;
  pool.height = height;
  return true;
}

static ShmBuffer* freeBuffer() {
  for (ShmBuffer& buffer : pool.buffers)
    if (buffer.buffer != nullptr && !buffer.busy) return &buffer;
  return nullptr;
}

bool shmPictureFree() { return freeBuffer() != nullptr; }

bool attachShmPicture(wl_surface* surface, const CpuPicture& picture) {
  ShmBuffer* buffer = freeBuffer();
  // A picture of another size belongs to a layout the pool has not been
  // made for yet: not shown.
  if (buffer == nullptr || picture.pixels == nullptr || picture.width != pool.width || picture.height != pool.height)
    return false;
  size_t stride = static_cast<size_t>(pool.width) * 4u;
  if (static_cast<size_t>(picture.stride) == stride) {
    std::memcpy(buffer->pixels, picture.pixels, stride * static_cast<size_t>(pool.height));
  } else {
    for (int y = 0; y < pool.height; ++y)
      std::memcpy(buffer->pixels + stride * static_cast<size_t>(y),
                  picture.pixels + static_cast<size_t>(picture.stride) * static_cast<size_t>(y), stride);
  }
  wl_surface_attach(surface, buffer->buffer, 0, 0);
  // In buffer pixels where the compositor knows them (wl_surface 4), else
  // all of the surface.
  if (wl_surface_get_version(surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
    wl_surface_damage_buffer(surface, 0, 0, pool.width, pool.height);
  else
    wl_surface_damage(surface, 0, 0, INT32_MAX, INT32_MAX);
  buffer->busy = true;
  return true;
}
