# The main window's built-in description: its text form compiled by form2bin and embedded.
set(QBV_MAINFORM_BIN ${CMAKE_CURRENT_BINARY_DIR}/forms/MainForm.bin)
add_custom_command(
    OUTPUT ${QBV_MAINFORM_BIN}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/forms
    COMMAND form2bin ${CMAKE_CURRENT_LIST_DIR}/MainForm.dfm -o ${QBV_MAINFORM_BIN}
    DEPENDS form2bin ${CMAKE_CURRENT_LIST_DIR}/MainForm.dfm
    COMMENT "Compiling the main window's description"
    VERBATIM)
add_library(qbv_resources STATIC ${CMAKE_CURRENT_LIST_DIR}/QBResources.cpp)
target_include_directories(qbv_resources PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qbv_resources PUBLIC Qt6::Core)
qt_add_resources(qbv_resources "qbv_forms" PREFIX "/qbv" BASE ${CMAKE_CURRENT_BINARY_DIR}
    FILES ${QBV_MAINFORM_BIN})
qbv_warnings(qbv_resources)
