# qbc, the book compiler and inspector: its commands in a library (the tests call them too) and
# the program itself.
add_library(qbv_qbc STATIC
    ${CMAKE_CURRENT_LIST_DIR}/qbcCommon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qbcPages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qbcOutline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qbcBuild.cpp
    ${CMAKE_CURRENT_LIST_DIR}/qbcBookCommands.cpp
)
target_link_libraries(qbv_qbc PUBLIC qbv_book qbv_textform qbv_textformcheck Qt6::Core ZLIB::ZLIB)
qbv_warnings(qbv_qbc)

add_executable(qbc ${CMAKE_CURRENT_LIST_DIR}/qbcMain.cpp)
target_link_libraries(qbc PRIVATE qbv_qbc)
target_compile_definitions(qbc PRIVATE QBC_VERSION="${PROJECT_VERSION}")
qbv_warnings(qbc)
