# Helpers shared by the folders' build files.

# An empty translation unit for a library whose folders hold no source yet.
set(VOREVER_EMPTY_SOURCE ${CMAKE_BINARY_DIR}/vorever_empty.cpp CACHE INTERNAL "")
file(WRITE ${VOREVER_EMPTY_SOURCE} "")

# vorever_library(NAME DIRS dir... [LINKS lib...])
# A shared library from every .cpp file of the given folders (relative to the
# calling folder).
function(vorever_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LINKS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(sources ${VOREVER_EMPTY_SOURCE})
  endif()
  add_library(${name} SHARED ${sources})
  foreach(dir IN LISTS ARG_DIRS)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endforeach()
  # The host's shared records (host/appoptions.h); the host library defines them.
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/host)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# The nine deliverables, the platform layer and the outside libraries: what an
# executable links to have every symbol of the system at load time.
set(VOREVER_ALL_LIBRARIES
  qorshell qorxchg qorlamp qorstage qorgfx qorsimp qorscene qortask qorcommon
  qorhid qorconv qorlens
  CACHE INTERNAL "")

function(vorever_runtime_folders)
  foreach(folder media samples Tools html)
    set(src ${CMAKE_SOURCE_DIR}/${folder})
    set(dst ${CMAKE_BINARY_DIR}/${folder})
    file(MAKE_DIRECTORY ${dst})
    if(EXISTS ${src})
      file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${src} ${src}/*)
      foreach(f IN LISTS files)
        # The help pages name the program's version (@PROJECT_VERSION@).
        if(folder STREQUAL "html")
          configure_file(${src}/${f} ${dst}/${f} @ONLY)
        else()
          configure_file(${src}/${f} ${dst}/${f} COPYONLY)
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()

# The shared libraries made in folder and the folders below it.
function(vorever_shared_libraries folder out)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(below IN LISTS folders)
    vorever_shared_libraries(${below} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# What `cmake --install` lays out: bin/vorever, every library of the system
# in lib/, and the read-only folders in share/vorever/ (the samples folder
# with the sample scene that the build writes).
function(vorever_install)
  set(libraries)
  foreach(folder platform common tasks scene simplify gfx stage lamp xchg shell outside host)
    vorever_shared_libraries(${CMAKE_SOURCE_DIR}/${folder} found)
    list(APPEND libraries ${found})
  endforeach()
  install(TARGETS vorever RUNTIME DESTINATION bin)
  install(TARGETS ${libraries} LIBRARY DESTINATION lib)
  foreach(folder media html Tools)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/${folder} DESTINATION share/vorever)
  endforeach()
  install(FILES ${CMAKE_BINARY_DIR}/samples/scene.x ${CMAKE_BINARY_DIR}/samples/checker.bmp
          DESTINATION share/vorever/samples)
endfunction()

# vorever_link_tds_toolkit(TARGET)
# Links a library with its own copy of the 3DS chunk toolkit (xchg/toolkit),
# whose symbols stay hidden inside it, and exports the copy's probe as
# <TARGET>_tdsProbe.
function(vorever_link_tds_toolkit target)
  target_link_libraries(${target} PRIVATE tdstoolkit)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/xchg/toolkit/probe/tdsprobe.cpp)
  target_compile_definitions(${target} PRIVATE TDS_PROBE_NAME=${target}_tdsProbe)
endfunction()

# Precompiled headers: the large outside headers that every file of a target
# reads (Qt's widgets) are compiled once for the target. Not under
# a compiler launcher: a compile cache such as ccache keeps each file's own
# compile and does not cache one that reads a precompiled header.
option(VOREVER_PCH "Precompile the large outside headers (not under a compiler launcher)" ON)

# vorever_precompile(TARGET header...)
function(vorever_precompile target)
  if(VOREVER_PCH AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# The Qt headers that the widget code includes.
set(VOREVER_QT_HEADERS
  <QtCore/QObject> <QtGui/QAction> <QtGui/QPainter> <QtWidgets/QApplication> <QtWidgets/QWidget>
  CACHE INTERNAL "")
