# The window icon: icons/icon.ico decoded at build time into constant RGBA data (veltrano_icon).
pkg_check_modules(GDKPIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)

add_executable(generate_icon ${CMAKE_CURRENT_LIST_DIR}/generate_icon.cpp)
target_link_libraries(generate_icon PRIVATE PkgConfig::GDKPIXBUF)
set_target_properties(generate_icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
veltrano_plain_tool(generate_icon)

set(veltrano_icon_file ${CMAKE_SOURCE_DIR}/icons/icon.ico)
set(veltrano_icon_generated ${CMAKE_CURRENT_BINARY_DIR}/generated/icon_data.cpp)
add_custom_command(
  OUTPUT ${veltrano_icon_generated}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND $<TARGET_FILE:generate_icon> ${veltrano_icon_file} ${veltrano_icon_generated}
  DEPENDS generate_icon ${veltrano_icon_file}
  COMMENT "Decoding the window icon"
  VERBATIM)

add_library(veltrano_icon STATIC ${veltrano_icon_generated})
target_include_directories(veltrano_icon PUBLIC ${CMAKE_SOURCE_DIR})
