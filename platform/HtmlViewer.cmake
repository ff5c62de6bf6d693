# The page viewer and the frame viewer on QTextBrowser: every page and picture comes through
# their request events, nothing is read from disk.
add_library(qbv_htmlpage STATIC
    ${CMAKE_CURRENT_LIST_DIR}/HtmlMarkup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HtmlBrowser.cpp
)
target_include_directories(qbv_htmlpage PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qbv_htmlpage PUBLIC qbv_book qbv_effects Qt6::Widgets Qt6::PrintSupport)
qbv_warnings(qbv_htmlpage)

add_library(qbv_htmlviewer STATIC
    ${CMAKE_CURRENT_LIST_DIR}/HtmlView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FramView.cpp
)
target_link_libraries(qbv_htmlviewer PUBLIC qbv_htmlpage qbv_controls_base)
qbv_warnings(qbv_htmlviewer)
