qbv_test(test_viewer
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/HtmlMarkupTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/HtmlBrowserTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/HtmlViewTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FrameViewerTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FrameViewerTemplateTest.cpp
    LIBS qbv_htmlviewer qbv_template qbv_textform Qt6::Test)
