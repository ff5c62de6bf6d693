qbv_test(test_viewer
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/HtmlMarkupTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/HtmlBrowserTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/HtmlViewTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/FrameViewerTest.cpp
    LIBS qbv_htmlviewer Qt6::Test)
