# The component core (no widgets) and the base controls and form (Qt Widgets).
add_library(qbv_classes STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Classes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Graphics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Cursors.cpp
)
target_include_directories(qbv_classes PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qbv_classes PUBLIC Qt6::Core Qt6::Gui)
qbv_warnings(qbv_classes)

add_library(qbv_controls_base STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Controls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Forms.cpp
)
target_link_libraries(qbv_controls_base PUBLIC qbv_classes Qt6::Widgets)
qbv_warnings(qbv_controls_base)

include(${CMAKE_CURRENT_LIST_DIR}/../resources/MainForm.cmake)
