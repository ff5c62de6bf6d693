add_executable(bench_container ${CMAKE_CURRENT_LIST_DIR}/ContainerBench.cpp)
target_link_libraries(bench_container PRIVATE qbv_book ZLIB::ZLIB benchmark::benchmark)
qbv_warnings(bench_container)
