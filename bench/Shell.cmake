# The reader's start to its first painted page, and showing a topic of a large book, each against
# a bare QTextBrowser showing the same page.
if(TARGET qbv AND TARGET qbv_textform)
    add_executable(bench_bare_page ${CMAKE_CURRENT_LIST_DIR}/BarePage.cpp)
    target_link_libraries(bench_bare_page PRIVATE Qt6::Widgets)
    qbv_warnings(bench_bare_page)

    add_executable(bench_shell ${CMAKE_CURRENT_LIST_DIR}/ShellBench.cpp)
    target_link_libraries(bench_shell PRIVATE qbv_shell qbv_templateclasses qbv_textform
        Qt6::Network GTest::gtest benchmark::benchmark)
    target_compile_definitions(bench_shell PRIVATE QBV_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(bench_shell qbv bench_bare_page guide_book)
    qbv_warnings(bench_shell)
endif()
