k01_add_fuzzer(textcodec LIBS k01platform)
