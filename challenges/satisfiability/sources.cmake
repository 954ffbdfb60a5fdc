set(CHALLENGE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/records.cpp
    ${CMAKE_CURRENT_LIST_DIR}/random_sources.cpp
    ${CMAKE_CURRENT_LIST_DIR}/literal_set.cpp
    ${CMAKE_CURRENT_LIST_DIR}/instance_generator.cpp)
