# Code-table loading, saving and lookups; the rule validator over code tables and record sets.
target_sources(k01engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CommaText.cpp ${CMAKE_CURRENT_LIST_DIR}/CommaText.h
  ${CMAKE_CURRENT_LIST_DIR}/DataParsingFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuendraValidators.cpp ${CMAKE_CURRENT_LIST_DIR}/QuendraValidators.h
  ${CMAKE_CURRENT_LIST_DIR}/RecordSet.h
)

# The records data module's file operations and its tax-office table (members of TdmAllPages).
target_sources(k01engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DmPageFiles.cpp ${CMAKE_CURRENT_LIST_DIR}/DmPageFiles.h
)
