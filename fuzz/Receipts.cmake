# The receipt files of the receipt menu, and the list of them.
k01_add_fuzzer(receipts LIBS k01filingcore)
k01_add_fuzzer(receiptlist LIBS k01filingcore)
