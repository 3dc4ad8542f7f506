# Record types and record files.
target_sources(k01engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/StructFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StructFile.h
)
