# The link graph of the build, checked by CheckLinkGraph.cmake: no two libraries may need
# each other, and the tests named below stay clear of what they do not use. The graph is
# written at the end of the configure, when every target exists; the tests only read it, so
# they run beside the others without touching the build tree.

# test                must not link (a word in any name it links, directly or not)
set(quendal_lean_tests
  "cmdline_test       curl pugixml"
  "config_test        curl pugixml"
  "device_core_test   curl"          # the device core parses with pugixml itself
  "mfc_test           curl pugixml"
  "text_test          curl pugixml"
  "variables_test     curl pugixml"
  "quendal_variables  curl pugixml quendal_com"  # a library, checked the same way: no COM runtime below it
  "cli_watch_unit_test curl pugixml"
  "trend_test         curl pugixml")

set_property(GLOBAL PROPERTY quendal_link_graph_file ${CMAKE_CURRENT_BINARY_DIR}/link-graph.cmake)
set_property(GLOBAL PROPERTY quendal_lean_tests ${quendal_lean_tests})

# One item of LINK_LIBRARIES as the linker sees it: without the wrappers that only say when it
# applies, and an alias as the target it names.
function(quendal_link_item item out)
  while(item MATCHES "^\\$<(LINK_ONLY|BUILD_INTERFACE|BUILD_LOCAL_INTERFACE):(.*)>$")
    set(item "${CMAKE_MATCH_2}")
  endwhile()
  if(TARGET "${item}")
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      set(item "${aliased}")
    endif()
  endif()
  set(${out} "${item}" PARENT_SCOPE)
endfunction()

function(quendal_write_link_graph)
  get_property(file GLOBAL PROPERTY quendal_link_graph_file)
  get_property(lean GLOBAL PROPERTY quendal_lean_tests)
  set(pending)
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${targets})
    list(APPEND dirs ${subdirs})
  endwhile()

  set(content "set(lean_tests [==[${lean}]==])\n")
  set(seen)
  while(pending)
    list(POP_FRONT pending target)
    if(target IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${target})
    set(links)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(items ${target} ${property})
      if(NOT items)
        continue()
      endif()
      foreach(item IN LISTS items)
        # A target_link_libraries() from another directory marks where it came from.
        if(item MATCHES "^::@")
          continue()
        endif()
        quendal_link_item("${item}" item)
        if(item STREQUAL "" OR item IN_LIST links)
          continue()
        endif()
        list(APPEND links "${item}")
        if(TARGET "${item}")
          list(APPEND pending "${item}")
        endif()
      endforeach()
    endforeach()
    get_target_property(imported ${target} IMPORTED)
    string(APPEND content "quendal_node([==[${target}]==] ${imported} [==[${links}]==])\n")
  endwhile()
  file(WRITE ${file} "${content}")
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quendal_write_link_graph)

foreach(check NoCycle LeanTests)
  add_test(NAME Layers.Links.${check}
           COMMAND ${CMAKE_COMMAND} -DGRAPH=${CMAKE_CURRENT_BINARY_DIR}/link-graph.cmake -DCHECK=${check}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/CheckLinkGraph.cmake)
endforeach()
