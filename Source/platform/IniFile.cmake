#Profile(INI) files with the rules of Windows profile files.
target_sources(k01platform PRIVATE ${CMAKE_CURRENT_LIST_DIR} / IniFile.cpp ${CMAKE_CURRENT_LIST_DIR} /
               IniFile.h)
