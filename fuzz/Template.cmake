# The window template fuzzer: arbitrary bytes read as a template into a main window. The
# component layer's sources are compiled in so that libFuzzer sees their coverage.
add_executable(fuzz_template
    ${CMAKE_CURRENT_LIST_DIR}/TemplateFuzz.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/Classes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/Graphics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/Cursors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/Controls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../platform/Forms.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../book/QBTemplate.cpp)
target_link_libraries(fuzz_template PRIVATE qbv_book Qt6::Widgets)
target_compile_options(fuzz_template PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_template PRIVATE -fsanitize=fuzzer)
qbv_warnings(fuzz_template)
# With the template class set, the reader drives every template class and its stored data.
if(TARGET qbv_templateclasses)
    target_link_libraries(fuzz_template PRIVATE qbv_templateclasses)
    target_compile_definitions(fuzz_template PRIVATE QBV_HAVE_TEMPLATECLASSES=1)
endif()
