qbv_test(test_dialogs SOURCES ${CMAKE_CURRENT_LIST_DIR}/CustomDialogsTest.cpp LIBS qbv_dialogs Qt6::Test)
