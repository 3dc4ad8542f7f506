# HTTPS transport (libcurl with the program's TLS policy) and the local network state.
target_sources(k01platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/HttpTransport.cpp ${CMAKE_CURRENT_LIST_DIR}/HttpTransport.h
  ${CMAKE_CURRENT_LIST_DIR}/NetState.cpp ${CMAKE_CURRENT_LIST_DIR}/NetState.h
)
target_link_libraries(k01platform PRIVATE CURL::libcurl OpenSSL::SSL)
