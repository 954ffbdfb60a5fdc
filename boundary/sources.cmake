set(BOUNDARY_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/entry_point.cpp
    ${CMAKE_CURRENT_LIST_DIR}/error_object.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hyperparameter_gate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json_builder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json_decimal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json_value.cpp)
