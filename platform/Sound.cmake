# Effects that leave the program (with a recording stand-in for tests), the cursor slots, and
# wave sounds played from memory.
add_library(qbv_effects STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Effects.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EffectsRecorder.cpp
)
target_include_directories(qbv_effects PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qbv_effects PUBLIC qbv_classes Qt6::Widgets Qt6::PrintSupport Qt6::Multimedia)
qbv_warnings(qbv_effects)

add_library(qbv_sound STATIC ${CMAKE_CURRENT_LIST_DIR}/Sound.cpp)
target_link_libraries(qbv_sound PUBLIC qbv_effects PRIVATE PkgConfig::SNDFILE)
qbv_warnings(qbv_sound)

# The hand-over from a later start to the running reader.
add_library(qbv_instance STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Instance.h
    ${CMAKE_CURRENT_LIST_DIR}/Instance.cpp
)
target_include_directories(qbv_instance PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(qbv_instance PUBLIC Qt6::Core Qt6::Network)
qbv_warnings(qbv_instance)
