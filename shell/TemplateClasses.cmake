# The set of classes a window template may name, registered when the main window's unit starts.
add_library(qbv_templateclasses STATIC ${CMAKE_CURRENT_LIST_DIR}/TemplateClasses.cpp)
target_link_libraries(qbv_templateclasses PUBLIC qbv_navigation qbv_controls)
# The frame viewer joins the set once its unit exists.
if(EXISTS ${CMAKE_SOURCE_DIR}/platform/FramView.h AND TARGET qbv_htmlviewer)
    target_link_libraries(qbv_templateclasses PUBLIC qbv_htmlviewer)
    target_compile_definitions(qbv_templateclasses PRIVATE QBV_HAVE_FRAMEVIEWER=1)
endif()
qbv_warnings(qbv_templateclasses)
