# Helpers shared by every target of the project.

set(VARNELLO_CORE_DIRS common profile datastore import graphs analysis lab report)

# Warnings are errors where VARNELLO_WERROR is on (make test, CI, the sanitizer, fuzz and tidy
# presets), so that a newer compiler on a user's machine does not break make run.
function(varnello_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${VARNELLO_WERROR}>:-Werror>)
endfunction()

# A core library: plain C++, no Qt, no display. Its tests link only core libraries.
function(varnello_core_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  varnello_warnings(${name})
  set_property(GLOBAL APPEND PROPERTY VARNELLO_CORE_LIBS ${name})
endfunction()

# The core folders must not include Qt headers.
function(varnello_check_core_includes_no_qt)
  foreach(dir IN LISTS VARNELLO_CORE_DIRS)
    file(GLOB_RECURSE sources "${PROJECT_SOURCE_DIR}/src/${dir}/*.h" "${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp")
    foreach(source IN LISTS sources)
      file(STRINGS "${source}" qt_includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]Q")
      if(qt_includes)
        message(FATAL_ERROR "Core source ${source} includes Qt: ${qt_includes}")
      endif()
    endforeach()
  endforeach()
endfunction()

# The core libraries must not link Qt, directly or through another library.
function(varnello_check_core_links_no_qt)
  get_property(core_libs GLOBAL PROPERTY VARNELLO_CORE_LIBS)
  foreach(lib IN LISTS core_libs)
    get_target_property(links ${lib} LINK_LIBRARIES)
    if(links)
      foreach(link IN LISTS links)
        if(link MATCHES "Qt")
          message(FATAL_ERROR "Core library ${lib} links ${link}")
        endif()
        if(TARGET ${link} AND NOT link IN_LIST core_libs AND NOT link MATCHES "pugixml|LIBZIP|LIBISAL|PostgreSQL")
          message(FATAL_ERROR "Core library ${lib} links non-core target ${link}")
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()
