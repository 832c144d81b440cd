# The compiled-in application context, with the page table, the window icon and the permission table.
add_library(veltrano_context STATIC ${CMAKE_CURRENT_LIST_DIR}/app_context.cpp)
target_include_directories(veltrano_context PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(veltrano_context PUBLIC veltrano_pages veltrano_icon veltrano_permissions)
