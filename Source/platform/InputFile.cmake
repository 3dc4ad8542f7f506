# Opening a file that the user chose for reading: regular files only, never blocking.
target_sources(k01platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/InputFile.cpp ${CMAKE_CURRENT_LIST_DIR}/InputFile.h
)
