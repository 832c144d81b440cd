# The compiled-in application context. The page table, the window icon and the permission table
# come from their own targets when they exist; until the permission table does, a stand-in grants
# nothing.
add_library(veltrano_context STATIC ${CMAKE_CURRENT_LIST_DIR}/app_context.cpp)
target_include_directories(veltrano_context PUBLIC ${CMAKE_SOURCE_DIR})
if(TARGET veltrano_pages)
  target_link_libraries(veltrano_context PUBLIC veltrano_pages)
  target_compile_definitions(veltrano_context PRIVATE VELTRANO_HAVE_PAGES=1)
endif()
if(TARGET veltrano_icon)
  target_link_libraries(veltrano_context PUBLIC veltrano_icon)
  target_compile_definitions(veltrano_context PRIVATE VELTRANO_HAVE_ICON=1)
endif()
if(TARGET veltrano_permissions)
  target_link_libraries(veltrano_context PUBLIC veltrano_permissions)
else()
  target_sources(veltrano_context PRIVATE ${CMAKE_CURRENT_LIST_DIR}/permissions_stub.cpp)
endif()
