#pragma once
// Settings a sanitizer build of a program starts with (its environment may still change them).
// Include it in the one source that holds the program's entry.

#if defined(__SANITIZE_ADDRESS__)
// The leak checker keeps a record of each thread's dynamic thread-local blocks (those of the
// libraries loaded at run time, such as the GL driver) and guesses a block's extent from a header
// that this C library no longer writes: a block that happens to start 16 bytes into a page gets a
// made-up range, and the checker crashes scanning it at exit. The blocks are left untracked; a
// program's own thread-local data lives in its static block, which is still scanned.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif
