qbv_test(test_controls
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ControlsTest.cpp
    LIBS qbv_templateclasses qbv_template qbv_textform Qt6::Widgets Qt6::Test)
