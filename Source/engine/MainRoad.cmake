target_sources(k01engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BuildInfo.cpp ${CMAKE_CURRENT_LIST_DIR}/BuildInfo.h
)
