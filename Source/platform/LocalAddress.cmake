# The machine's own network address, sent with the filing requests.
target_sources(k01platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LocalAddress.cpp ${CMAKE_CURRENT_LIST_DIR}/LocalAddress.h
)
