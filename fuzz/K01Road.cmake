# The K01 road: key separator, records data module, content rules and error list.
k01_add_fuzzer(k01road LIBS k01engine)
