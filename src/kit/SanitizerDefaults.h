#pragma once
// Settings a sanitizer build of a program starts with (its environment may still change them).
// Include it in the one source that holds the program's entry.

#if defined(__SANITIZE_ADDRESS__)
// The leak checker keeps a record of each thread's dynamic thread-local blocks (those of the
// libraries loaded at run time, such as the GL driver) and guesses a block's extent from a header
// that this C library no longer writes: a block that happens to start 16 bytes into a page gets a
// made-up range, and the checker crashes scanning it at exit. The blocks are left untracked; a
// program's own thread-local data lives in its static block, which is still scanned.
//
// Freed blocks wait in a quarantine of 32 MB instead of 256 before reuse: still far more than the
// frees between a block's release and a late use of it in one frame or one test step, while the
// default keeps so much freed memory aside that new blocks keep taking fresh pages from the system
// (one game page test took 11.4 s with it, 7.2 s with this, half the page faults).
//
// Free pages are kept rather than handed back to the system every few seconds: handing them back
// costs a system call and a flush of every core's address cache, and taking them again a page
// fault each; a test program's memory stays near its peak anyway (a third less system time in the
// game page's tests).
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0:quarantine_size_mb=32:allocator_release_to_os_interval_ms=-1";
}
#endif
