// A library no test program links, so that a test loads it under a name of its choosing.
extern "C" __attribute__((visibility("default"))) int bcg_library_file_probe() {
    return 1;
}
