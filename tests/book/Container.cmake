qbv_test(test_book SOURCES ${CMAKE_CURRENT_LIST_DIR}/SmokeTest.cpp LIBS qbv_book)
