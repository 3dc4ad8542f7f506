# Settings shared by every target of the project.
add_library(k01_common INTERFACE)
target_compile_features(k01_common INTERFACE cxx_std_20)
target_compile_options(k01_common INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(k01_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_KEYWORDS
)
if(K01_SANITIZE)
  target_compile_options(k01_common INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(k01_common INTERFACE -fsanitize=address,undefined)
endif()
if(K01_FUZZ)
  target_compile_options(k01_common INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g)
  target_link_options(k01_common INTERFACE -fsanitize=address,undefined)
endif()
