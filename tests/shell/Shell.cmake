# The main window: its window-free rules, the window on real books, and the qbv executable.
qbv_test(test_shell_rules
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShellRulesTest.cpp
    LIBS qbv_shell)

if(TARGET qbv)
    qbv_test(test_shell_window
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainWindowTest.cpp
        LIBS qbv_shell qbv_templateclasses qbv_textform Qt6::Test)
    add_dependencies(test_shell_window guide_book)
    qbv_test(test_shell_process
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProcessTest.cpp
        LIBS qbv_book qbv_textform Qt6::Network Qt6::Widgets)
    add_dependencies(test_shell_process qbv qbc guide_book)
endif()
