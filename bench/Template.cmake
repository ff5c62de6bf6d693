add_executable(bench_template ${CMAKE_CURRENT_LIST_DIR}/TemplateBench.cpp)
target_link_libraries(bench_template PRIVATE qbv_template qbv_controls_base qbv_textform
    Qt6::Widgets benchmark::benchmark)
qbv_warnings(bench_template)
