# The main window: its window-free rules, the window on real books, and the qbv executable.
qbv_test(test_shell_rules
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShellRulesTest.cpp
    LIBS qbv_shell)
