qbv_test(test_effects
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/EffectsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SoundTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CursorsTest.cpp
    LIBS qbv_sound PkgConfig::SNDFILE Qt6::Test)
qbv_test(test_instance SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstanceTest.cpp LIBS qbv_instance Qt6::Test)
