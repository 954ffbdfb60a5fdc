include(${CMAKE_CURRENT_LIST_DIR}/header_only_package.cmake)
if(NOT TARGET nlohmann_json::nlohmann_json)
  offer_header_only_package(nlohmann_json::nlohmann_json /usr/include/nlohmann)
endif()
