# The navigation pane, the contents tree control and the background panel.
add_library(qbv_navigation STATIC
    ${CMAKE_CURRENT_LIST_DIR}/QBPagecontrol.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QBTreeView.cpp
)
target_link_libraries(qbv_navigation PUBLIC qbv_controls qbv_book)
qbv_warnings(qbv_navigation)
