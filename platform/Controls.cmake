# The template's controls over Qt widgets: standard controls, panels, buttons, status bar, tree
# view, menus, image lists and the single-instance component.
add_library(qbv_controls STATIC
    ${CMAKE_CURRENT_LIST_DIR}/StdCtrls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExtCtrls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Buttons.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ComCtrls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Menus.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ImgList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OneInstance.cpp
)
target_link_libraries(qbv_controls PUBLIC qbv_controls_base Qt6::Widgets)
qbv_warnings(qbv_controls)
