# Text forms of window templates: the conversion library and the build-time compiler form2bin.
add_library(qbv_textform STATIC TextForm.cpp)
target_include_directories(qbv_textform PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qbv_textform PUBLIC Qt6::Core qbv_book)
qbv_warnings(qbv_textform)

add_executable(form2bin form2bin.cpp)
target_link_libraries(form2bin PRIVATE qbv_textform)
qbv_warnings(form2bin)

# qbc verify's reading of a template as the reader reads it; it needs the widget layer.
if(TARGET qbv_template AND TARGET qbv_templateclasses)
    add_library(qbv_textformcheck STATIC TextFormCheck.cpp)
    target_link_libraries(qbv_textformcheck PUBLIC qbv_template qbv_templateclasses Qt6::Widgets)
    qbv_warnings(qbv_textformcheck)
endif()
