# The upload archive and the readers of the filing service's replies.
k01_add_fuzzer(zlbarchive LIBS k01shell ZLIB::ZLIB)
k01_add_fuzzer(replies LIBS k01shell
  DEFINITIONS K01_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
