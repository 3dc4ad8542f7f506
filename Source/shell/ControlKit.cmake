# The program's control kit: data-control edit, captions, labels, bitmap buttons, warning
# balloon, data-control kernel, gradient button and Code 39 barcode, with their button pictures.
target_sources(k01shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Barcodes.cpp ${CMAKE_CURRENT_LIST_DIR}/Barcodes.h
  ${CMAKE_CURRENT_LIST_DIR}/GradBtn.cpp ${CMAKE_CURRENT_LIST_DIR}/GradBtn.h
  ${CMAKE_CURRENT_LIST_DIR}/JRBBitBtn.cpp ${CMAKE_CURRENT_LIST_DIR}/JRBBitBtn.h
  ${CMAKE_CURRENT_LIST_DIR}/JRBCaption.cpp ${CMAKE_CURRENT_LIST_DIR}/JRBCaption.h
  ${CMAKE_CURRENT_LIST_DIR}/JRBEdit.cpp ${CMAKE_CURRENT_LIST_DIR}/JRBEdit.h
  ${CMAKE_CURRENT_LIST_DIR}/JRBInput.cpp ${CMAKE_CURRENT_LIST_DIR}/JRBInput.h
  ${CMAKE_CURRENT_LIST_DIR}/JRBKernel.cpp ${CMAKE_CURRENT_LIST_DIR}/JRBKernel.h
  ${CMAKE_CURRENT_LIST_DIR}/JRBKernelIntf.cpp ${CMAKE_CURRENT_LIST_DIR}/JRBKernelIntf.h
  ${CMAKE_CURRENT_LIST_DIR}/JRBLabel.cpp ${CMAKE_CURRENT_LIST_DIR}/JRBLabel.h
  ${CMAKE_CURRENT_LIST_DIR}/KitColors.h
  ${CMAKE_CURRENT_LIST_DIR}/WarningWindow.cpp ${CMAKE_CURRENT_LIST_DIR}/WarningWindow.h
)

set(_kit_pictures
  CBK_APPEND CBK_UPDATE CBK_DELETE CBK_CLEAR CBK_QUERY CBK_FIRST CBK_PRIOR CBK_NEXT CBK_LAST CBK_QUIT CBK_HELP
  GBOK GBCANCEL GBHELP GBYES GBNO GBCLOSE GBABORT GBRETRY GBIGNORE GBALL)
set(_kit_picture_files)
foreach(_picture IN LISTS _kit_pictures)
  list(APPEND _kit_picture_files ${PROJECT_SOURCE_DIR}/resources/controlkit/${_picture}.png)
endforeach()
# An object library of the resource travels with the static library into every binary that
# links it, so ":/controlkit/..." is found without an explicit initialisation.
qt_add_resources(k01shell k01_controlkit_pictures
  PREFIX "/controlkit"
  BASE ${PROJECT_SOURCE_DIR}/resources/controlkit
  FILES ${_kit_picture_files})

# Redraws the pictures above (not part of the build; see the tool's header).
add_executable(k01_controlkit_glyphs EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/resources/controlkit/MakeGlyphs.cpp)
target_link_libraries(k01_controlkit_glyphs PRIVATE k01_common Qt6::Gui)
