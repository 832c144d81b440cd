# The neutral core of the web-view shell: bridge, key, routing, events. No toolkit here.
add_library(veltrano_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resize_band.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view_drop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view_menu.cpp)
target_include_directories(veltrano_shell PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(veltrano_shell PUBLIC veltrano_context nlohmann_json::nlohmann_json Threads::Threads)
