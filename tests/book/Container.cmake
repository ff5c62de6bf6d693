qbv_test(test_container
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/ContainerTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CompareTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/TableTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CodePageTest.cpp
    LIBS qbv_book Qt6::Core ZLIB::ZLIB)
