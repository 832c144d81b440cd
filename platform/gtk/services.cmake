# The GTK-bound service groups (dialog, window, webview) and the start-up's list of all groups.
add_library(veltrano_gtk_services STATIC
  ${CMAKE_CURRENT_LIST_DIR}/services_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services_groups.cpp)
target_include_directories(veltrano_gtk_services PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(veltrano_gtk_services PUBLIC veltrano_gtk veltrano_services PRIVATE PkgConfig::GTK3 PkgConfig::WEBKIT)
