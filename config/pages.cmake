# The page table: a build-time generator compresses every file of the page build into
# generated constant data, compiled into veltrano_pages with the lookup runtime.

# The digest code, for the tests that check the generated digests.
add_library(veltrano_pages_digest STATIC ${CMAKE_CURRENT_LIST_DIR}/pages/digest.cpp)
target_include_directories(veltrano_pages_digest PUBLIC ${CMAKE_SOURCE_DIR})

# The generator compiles the digest code itself: it may be built without sanitizers.
add_executable(generate_pages ${CMAKE_CURRENT_LIST_DIR}/pages/generate_pages.cpp ${CMAKE_CURRENT_LIST_DIR}/pages/digest.cpp)
target_include_directories(generate_pages PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(generate_pages PRIVATE PkgConfig::BROTLIENC Threads::Threads)
set_target_properties(generate_pages PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
# Build tools run at full speed even in the sanitizer build; their output is what the tests check.
function(veltrano_plain_tool target)
  if(VELTRANO_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
    target_link_options(${target} PRIVATE -fno-sanitize=all)
  endif()
endfunction()
veltrano_plain_tool(generate_pages)

# The glob is checked again at every build, so a page build made after configuring (or changed
# later) is picked up without a manual re-configure.
file(GLOB_RECURSE veltrano_page_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${VELTRANO_UI_BUILD}/*")
if(NOT EXISTS "${VELTRANO_UI_BUILD}/index.html")
  message(WARNING "The page build is missing (${VELTRANO_UI_BUILD}/index.html not found): run `make ui` "
                  "before building veltrano_pages.")
endif()

# The list itself is a dependency too, so that a file only removed from the page build also
# regenerates the table (configure_file touches it only when the list changes).
string(REPLACE ";" "\n" veltrano_page_list "${veltrano_page_files}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/generated/page_files.txt.in "${veltrano_page_list}\n")
configure_file(${CMAKE_CURRENT_BINARY_DIR}/generated/page_files.txt.in ${CMAKE_CURRENT_BINARY_DIR}/generated/page_files.txt COPYONLY)

# The generator rewrites the table only when it differs, and the stamp records the run: a page
# build with the same output compiles and links nothing again.
set(veltrano_pages_generated ${CMAKE_CURRENT_BINARY_DIR}/generated/pages_data.cpp)
set(veltrano_pages_stamp ${CMAKE_CURRENT_BINARY_DIR}/generated/pages_data.stamp)
add_custom_command(
  OUTPUT ${veltrano_pages_stamp}
  BYPRODUCTS ${veltrano_pages_generated}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND $<TARGET_FILE:generate_pages> ${VELTRANO_UI_BUILD} ${veltrano_pages_generated}
  COMMAND ${CMAKE_COMMAND} -E touch ${veltrano_pages_stamp}
  DEPENDS generate_pages ${veltrano_page_files} ${CMAKE_CURRENT_BINARY_DIR}/generated/page_files.txt
  COMMENT "Compressing the page build into the page table"
  VERBATIM)
add_custom_target(veltrano_pages_table DEPENDS ${veltrano_pages_stamp})

# The lookup and decompression, usable over any table (the serving code and the tests build
# tables of their own); veltrano_pages adds this build's data.
add_library(veltrano_asset_table STATIC ${CMAKE_CURRENT_LIST_DIR}/pages/asset_table.cpp)
target_include_directories(veltrano_asset_table PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(veltrano_asset_table PUBLIC PkgConfig::BROTLIDEC)

add_library(veltrano_pages STATIC ${veltrano_pages_generated})
add_dependencies(veltrano_pages veltrano_pages_table)
target_link_libraries(veltrano_pages PUBLIC veltrano_asset_table)

include(${CMAKE_CURRENT_LIST_DIR}/icon/icon.cmake)
