# Code tables: field definitions and values, the tables and their record stream.
target_sources(k01engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DataParsing.cpp ${CMAKE_CURRENT_LIST_DIR}/DataParsing.h
  ${CMAKE_CURRENT_LIST_DIR}/FieldTypes.h
  ${CMAKE_CURRENT_LIST_DIR}/RecordStream.cpp ${CMAKE_CURRENT_LIST_DIR}/RecordStream.h
)
target_link_libraries(k01engine PRIVATE PkgConfig::PCRE2)
