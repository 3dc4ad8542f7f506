# The code tables and the profile (INI) files.
k01_add_fuzzer(codetables LIBS k01engine)
k01_add_fuzzer(inifile LIBS k01platform)
k01_add_fuzzer(codetablecsv LIBS k01engine)
