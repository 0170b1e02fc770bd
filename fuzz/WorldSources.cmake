# The fuzz world's sources: the targets link them, and the unit tests test the world with them.
set(GW_FUZZ_WORLD_SOURCES
    ${CMAKE_SOURCE_DIR}/fuzz/FuzzWorld.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/ScenesCharacter.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/ScenesGems.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/ScenesMergeCast.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/ScenesRaise.cpp
    ${CMAKE_SOURCE_DIR}/fuzz/ScenesRefine.cpp)
