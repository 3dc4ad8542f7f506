# Shared utilities: the CSV readers, the message catalogue and the K01 owner check.
k01_add_fuzzer(csvreaders LIBS k01engine)
k01_add_fuzzer(messages LIBS k01engine)
k01_add_fuzzer(k01owner LIBS k01engine)
