# The upload archive and the readers of the filing service's replies.
k01_add_fuzzer(zlbarchive LIBS k01filingcore ZLIB::ZLIB)
k01_add_fuzzer(replies LIBS k01filingcore
  DEFINITIONS K01_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
