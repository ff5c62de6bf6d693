qbv_test(test_template
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/TemplateTest.cpp
    LIBS qbv_template qbv_controls_base qbv_textform qbv_resources Qt6::Widgets)
