# The upload archive and the readers of the filing service's replies.
k01_add_fuzzer(zlbarchive LIBS k01shell ZLIB::ZLIB)
