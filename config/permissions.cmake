# The permission table and its glob matcher.
add_library(veltrano_permissions STATIC ${CMAKE_CURRENT_LIST_DIR}/permissions.cpp)
target_include_directories(veltrano_permissions PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(veltrano_permissions PUBLIC nlohmann_json::nlohmann_json)
