# File protection: protected files, enciphered K01 files, Base64 and the AES decipher.
k01_add_fuzzer(encrypts LIBS k01engine)
k01_add_fuzzer(aesencrypt LIBS k01engine)
k01_add_fuzzer(base64 LIBS k01engine)
k01_add_fuzzer(aescrypto LIBS k01engine)
