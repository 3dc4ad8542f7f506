# The filing files: format check and record files.
k01_add_fuzzer(mediaformat LIBS k01engine)
k01_add_fuzzer(structfile LIBS k01engine)
