// The entry of every test program.
//
// Under the leak checker the check runs as soon as the cases are done, while every thread the
// libraries started (the rasteriser's workers, its shader cache writer, the audio mixer) is still
// parked. Left to the end of the process, the check would run straight after the libraries' own exit
// handlers join some of those threads, and the checker's scan of the threads can crash on one that is
// still leaving the kernel.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // Reports and fails the program on a leak; the check at exit is then skipped.
    __lsan_do_leak_check();
#endif
    return result;
}
