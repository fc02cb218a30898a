// In the sanitizer build, leaks that belong to system libraries, with no frame of this program, are
// not reported, so a normal close ends with 0 there as in the plain build.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    // libdbus keeps a buffer of Qt's D-Bus thread to the end of the process; fontconfig never frees
    // part of its configuration cache.
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
#endif
