# Operating-system text, process start, "open this file or page" and the trace viewer channel.
target_sources(k01platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OsInfo.cpp ${CMAKE_CURRENT_LIST_DIR}/OsInfo.h
  ${CMAKE_CURRENT_LIST_DIR}/ProcessLauncher.cpp ${CMAKE_CURRENT_LIST_DIR}/ProcessLauncher.h
  ${CMAKE_CURRENT_LIST_DIR}/ShellOpen.cpp ${CMAKE_CURRENT_LIST_DIR}/ShellOpen.h
  ${CMAKE_CURRENT_LIST_DIR}/TraceViewer.cpp ${CMAKE_CURRENT_LIST_DIR}/TraceViewer.h
)
target_sources(k01platform_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DesktopShellOpener.cpp ${CMAKE_CURRENT_LIST_DIR}/DesktopShellOpener.h
)
