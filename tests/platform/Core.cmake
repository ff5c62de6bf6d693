qbv_test(test_core
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/CoreTest.cpp
    LIBS qbv_controls_base Qt6::Widgets Qt6::Test)
