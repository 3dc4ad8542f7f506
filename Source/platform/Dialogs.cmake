# The dialog base of every form, and the colour values and frames of the original platform.
target_sources(k01platform_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DialogBase.cpp ${CMAKE_CURRENT_LIST_DIR}/DialogBase.h
  ${CMAKE_CURRENT_LIST_DIR}/WinGraphics.cpp ${CMAKE_CURRENT_LIST_DIR}/WinGraphics.h
)
