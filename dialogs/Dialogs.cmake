# The reader's message dialog and password prompt.
add_library(qbv_dialogs STATIC ${CMAKE_CURRENT_LIST_DIR}/CustomDialogs.cpp)
target_include_directories(qbv_dialogs PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qbv_dialogs PUBLIC Qt6::Widgets)
qbv_warnings(qbv_dialogs)
