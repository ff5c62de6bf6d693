# The template reader: the resource framing around the component reader of platform/.
add_library(qbv_template STATIC ${CMAKE_CURRENT_LIST_DIR}/QBTemplate.cpp)
target_link_libraries(qbv_template PUBLIC qbv_classes qbv_book)
qbv_warnings(qbv_template)
