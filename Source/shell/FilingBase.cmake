# The upload archive and the network components.
target_sources(k01shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ZLIBArchive.cpp ${CMAKE_CURRENT_LIST_DIR}/ZLIBArchive.h
  ${CMAKE_CURRENT_LIST_DIR}/GetIEProxy.cpp ${CMAKE_CURRENT_LIST_DIR}/GetIEProxy.h
  ${CMAKE_CURRENT_LIST_DIR}/InetCheck.cpp ${CMAKE_CURRENT_LIST_DIR}/InetCheck.h
  ${CMAKE_CURRENT_LIST_DIR}/HTTPGets.cpp ${CMAKE_CURRENT_LIST_DIR}/HTTPGets.h
  ${CMAKE_CURRENT_LIST_DIR}/FileUpload.cpp ${CMAKE_CURRENT_LIST_DIR}/FileUpload.h
)
target_link_libraries(k01shell PUBLIC ZLIB::ZLIB)
