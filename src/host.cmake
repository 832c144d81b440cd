# The program: start-up in a library (the start-up tests run it in child processes), main beside it.
add_library(veltrano_app STATIC ${CMAKE_CURRENT_LIST_DIR}/lib.cpp)
target_include_directories(veltrano_app PUBLIC ${CMAKE_SOURCE_DIR})
# The serving code reads the page table through its interface: the table's runtime comes after it.
target_link_libraries(veltrano_app PUBLIC veltrano_gtk veltrano_context veltrano_commands veltrano_services
  veltrano_gtk_services veltrano_page_service veltrano_asset_table)

add_executable(veltrano ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(veltrano PRIVATE veltrano_app)
