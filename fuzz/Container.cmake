# The book file fuzzer: arbitrary bytes opened, listed and extracted as a book. The container's
# sources are compiled in so that libFuzzer sees their coverage.
add_executable(fuzz_container
    ${CMAKE_CURRENT_LIST_DIR}/ContainerFuzz.cpp
    ${CMAKE_SOURCE_DIR}/book/QBStream.cpp
    ${CMAKE_SOURCE_DIR}/book/QBCompare.cpp
    ${CMAKE_SOURCE_DIR}/book/QBFile.cpp)
target_link_libraries(fuzz_container PRIVATE Qt6::Core ZLIB::ZLIB)
target_compile_options(fuzz_container PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_container PRIVATE -fsanitize=fuzzer)
qbv_warnings(fuzz_container)
