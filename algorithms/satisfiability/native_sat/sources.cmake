set(SOLVER_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/solve_challenge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/preprocess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/occurrences.cpp
    ${CMAKE_CURRENT_LIST_DIR}/initial_assignment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/schedule.cpp
    ${CMAKE_CURRENT_LIST_DIR}/report.cpp
    ${CMAKE_CURRENT_LIST_DIR}/help.cpp)
