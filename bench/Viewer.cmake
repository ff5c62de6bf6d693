# Showing a page through the frame viewer's request events against a bare QTextBrowser.
add_executable(bench_viewer ${CMAKE_CURRENT_LIST_DIR}/ViewerBench.cpp)
target_link_libraries(bench_viewer PRIVATE qbv_htmlviewer benchmark::benchmark)
qbv_warnings(bench_viewer)
