# Tests of the window-template converter and of form2bin.
qbv_test(TextFormTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextFormTest.cpp LIBS qbv_textform Qt6::Core)
target_compile_definitions(TextFormTest PRIVATE FORM2BIN_PATH="$<TARGET_FILE:form2bin>"
                                               QBC_PATH="$<TARGET_FILE:qbc>")
add_dependencies(TextFormTest form2bin qbc)

if(TARGET qbv_textformcheck)
    qbv_test(TextFormCheckTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/TextFormCheckTest.cpp
             LIBS qbv_textformcheck qbv_textform Qt6::Widgets)
endif()
