qbv_test(test_effects
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/EffectsTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SoundTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/CursorsTest.cpp
    LIBS qbv_sound PkgConfig::SNDFILE Qt6::Test)
