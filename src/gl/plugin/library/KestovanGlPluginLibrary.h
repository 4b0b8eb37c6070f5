#ifndef KESTOVAN_GL_PLUGIN_LIBRARY_H
#define KESTOVAN_GL_PLUGIN_LIBRARY_H
/* The C interface of the plugin library. The game calls only makeCurrent, with a token that the
 * plugin's native side handed out in its "getEgl" answer. The native side registers each back end's
 * make-current function under a fresh token; a token is only looked up in the library's table,
 * never trusted as an address, so any value that reaches makeCurrent is safe. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the context registered under `token` current on the calling thread. 1 on success, 0 when
 * the token is unknown or the back end fails. */
int64_t makeCurrent(int64_t token);

typedef int64_t (*KestovanGlMakeCurrentFn)(void* userData);

/* Registers a back end; returns its token (positive), or 0 when the table is full. */
int64_t kestovanGlRegister(KestovanGlMakeCurrentFn fn, void* userData);
/* Forgets a token; later makeCurrent calls with it fail. */
void kestovanGlUnregister(int64_t token);

#ifdef __cplusplus
}
#endif

#endif
