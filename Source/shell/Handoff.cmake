target_sources(k01shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TAXXSTarvel.cpp ${CMAKE_CURRENT_LIST_DIR}/TAXXSTarvel.h
)

# The list of the shared libraries shipped beside the program (none today), installed into
# the program folder and copied beside the program in the build tree.
install(FILES ${PROJECT_SOURCE_DIR}/resources/Dlist.dat DESTINATION ZEL/K01)
configure_file(${PROJECT_SOURCE_DIR}/resources/Dlist.dat ${CMAKE_CURRENT_BINARY_DIR}/Dlist.dat COPYONLY)
