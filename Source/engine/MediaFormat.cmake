# The JSON record definitions and the format check of filing files.
target_sources(k01engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MediaFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaFormat.h
)
target_link_libraries(k01engine PUBLIC nlohmann_json::nlohmann_json)

# The definitions are compiled in as a resource. For a static library Qt puts the resource
# into an object library that every program linking k01engine links, so it is registered
# at start without Q_INIT_RESOURCE.
set(_zel_defs ${PROJECT_SOURCE_DIR}/resources/ZEL_DEF_114.json)
set_source_files_properties(${_zel_defs} PROPERTIES QT_RESOURCE_ALIAS ZEL_DEF_114.json)
qt_add_resources(k01engine k01_zel_definitions
  PREFIX /resources
  FILES ${_zel_defs}
)
