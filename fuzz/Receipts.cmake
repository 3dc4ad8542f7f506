# The receipt files of the receipt menu.
k01_add_fuzzer(receipts LIBS k01shell)
