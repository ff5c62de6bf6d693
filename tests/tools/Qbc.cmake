# qbc: the compiler's parts called directly, and the real program run as a user runs it.
qbv_test(test_qbc
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/QbcSupport.cpp
        ${CMAKE_CURRENT_LIST_DIR}/QbcOutlineTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/QbcBuildTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/QbcCommandTest.cpp
    LIBS qbv_qbc)
add_dependencies(test_qbc qbc guide_book)
