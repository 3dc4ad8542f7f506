# The records data module, the error list and the content rules of cards 01 to 03.
target_sources(k01engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BaseLib.cpp ${CMAKE_CURRENT_LIST_DIR}/BaseLib.h
  ${CMAKE_CURRENT_LIST_DIR}/ClassPage130.cpp ${CMAKE_CURRENT_LIST_DIR}/ClassPage130.h
  ${CMAKE_CURRENT_LIST_DIR}/DmPage.cpp ${CMAKE_CURRENT_LIST_DIR}/DmPage.h
  ${CMAKE_CURRENT_LIST_DIR}/K01Verification.cpp ${CMAKE_CURRENT_LIST_DIR}/K01Verification.h
  ${CMAKE_CURRENT_LIST_DIR}/Utf8Check.h
  ${CMAKE_CURRENT_LIST_DIR}/WorkCopy.cpp ${CMAKE_CURRENT_LIST_DIR}/WorkCopy.h
)

# The field-definition texts of the record types and the error catalogue, compiled in;
# the module reads them from the resource only.
qt_add_resources(k01engine k01engine_dfs
  PREFIX "/DFS"
  BASE ${CMAKE_CURRENT_LIST_DIR}/../DFS
  FILES
    ${CMAKE_CURRENT_LIST_DIR}/../DFS/Page13C0.DFS
    ${CMAKE_CURRENT_LIST_DIR}/../DFS/Page13C1.DFS
    ${CMAKE_CURRENT_LIST_DIR}/../DFS/Page13C2.DFS
    ${CMAKE_CURRENT_LIST_DIR}/../DFS/Page13C3.DFS
    ${CMAKE_CURRENT_LIST_DIR}/../DFS/Garbage.DFS
    ${CMAKE_CURRENT_LIST_DIR}/../DFS/ErrorLoading.DFS
    ${CMAKE_CURRENT_LIST_DIR}/../DFS/Error.DFS
)
