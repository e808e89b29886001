// Linked into every program of the sanitizer build (QUILLORA_SANITIZE).
//
// Up to GCC 13 the sanitizer runtime's __tls_get_addr interceptor takes a
// dynamic TLS block whose address is 16 bytes past a 4096-byte boundary for
// one with a pre-2.25 glibc header and reads the words before it as the
// block's extent. Blocks land there by chance, more often the more threads a
// process has made, and the leak check's tracer then dies on exit
// ("Tracer caught signal 11") though nothing leaked. Not intercepting that
// call avoids it; the leak check still scans every thread's stack and static
// TLS.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
