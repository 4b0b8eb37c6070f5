/* The plugin library: a small table from tokens to back-end make-current functions, behind the
 * exported makeCurrent. Written in C so that the library carries no C++ runtime of its own. */
#include "KestovanGlPluginLibrary.h"

#include <pthread.h>
#include <stddef.h>

#define EXPORT __attribute__((visibility("default")))

enum { kSlots = 64 };

struct Slot {
    int64_t token;
    KestovanGlMakeCurrentFn fn;
    void* userData;
};

static struct Slot slots[kSlots];
static int64_t lastToken = 0;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

EXPORT int64_t kestovanGlRegister(KestovanGlMakeCurrentFn fn, void* userData) {
    int64_t token = 0;
    if (fn == NULL) {
        return 0;
    }
    pthread_mutex_lock(&lock);
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].token == 0) {
            token = ++lastToken;
            slots[i].token = token;
            slots[i].fn = fn;
            slots[i].userData = userData;
            break;
        }
    }
    pthread_mutex_unlock(&lock);
    return token;
}

EXPORT void kestovanGlUnregister(int64_t token) {
    if (token <= 0) {
        return;
    }
    pthread_mutex_lock(&lock);
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].token == token) {
            slots[i].token = 0;
            slots[i].fn = NULL;
            slots[i].userData = NULL;
        }
    }
    pthread_mutex_unlock(&lock);
}

EXPORT int64_t makeCurrent(int64_t token) {
    KestovanGlMakeCurrentFn fn = NULL;
    void* userData = NULL;
    if (token <= 0) {
        return 0;
    }
    pthread_mutex_lock(&lock);
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].token == token) {
            fn = slots[i].fn;
            userData = slots[i].userData;
            break;
        }
    }
    pthread_mutex_unlock(&lock);
    /* Called outside the lock: making a context current may take a while and must not block others.
     */
    return fn != NULL ? fn(userData) : 0;
}
