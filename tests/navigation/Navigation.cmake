qbv_test(test_navigation
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/NavigationTest.cpp
    LIBS qbv_templateclasses qbv_template qbv_textform Qt6::Widgets Qt6::Test)
