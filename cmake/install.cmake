# The installation: `cmake --install build --prefix P` puts the program folder whole in
# P/lib/tavimo (the program finds its read-only files beside itself), a link to the program in
# P/bin, and the desktop entry and icons in P/share. Every binary finds the project's libraries
# relative to itself, so the build and the installed copy run the same files.

set(TAVIMO_INSTALL_DIR lib/tavimo)
# A local demonstration tool, not part of what is shipped.
set(TAVIMO_NOT_INSTALLED tavimo-service-standin)

function(collect_targets out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    collect_targets(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# A binary in the program folder looks beside itself ($ORIGIN, the global default); one outside
# it (tests, benchmarks, fuzzers, build tools) looks in the program folder relative to itself.
# The program folder's binaries are what is installed.
collect_targets(all_targets ${CMAKE_SOURCE_DIR})
set(shipped)
foreach(target IN LISTS all_targets)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    get_target_property(output ${target} RUNTIME_OUTPUT_DIRECTORY)
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    get_target_property(output ${target} LIBRARY_OUTPUT_DIRECTORY)
  else()
    continue()
  endif()
  if(output STREQUAL BIN_DIR)
    if(NOT target IN_LIST TAVIMO_NOT_INSTALLED)
      list(APPEND shipped ${target})
    endif()
  else()
    file(RELATIVE_PATH to_bin ${output} ${BIN_DIR})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_bin}")
  endif()
endforeach()

if(TARGET tavimo_install_tests)
  add_dependencies(tavimo_install_tests ${shipped} tavimo_artwork)
endif()

install(TARGETS ${shipped}
  RUNTIME DESTINATION ${TAVIMO_INSTALL_DIR}
  LIBRARY DESTINATION ${TAVIMO_INSTALL_DIR})
install(DIRECTORY ${BIN_DIR}/images DESTINATION ${TAVIMO_INSTALL_DIR})

# The shipped profile is the empty one the build starts from, never the one in build/bin, which
# holds the choices of whoever ran the build's program.
set(TAVIMO_INSTALL_FILES ${CMAKE_BINARY_DIR}/install-files)
file(MAKE_DIRECTORY ${TAVIMO_INSTALL_FILES})
file(WRITE ${TAVIMO_INSTALL_FILES}/UserProfile.ini "")
install(FILES ${TAVIMO_INSTALL_FILES}/UserProfile.ini DESTINATION ${TAVIMO_INSTALL_DIR})

file(CREATE_LINK ../${TAVIMO_INSTALL_DIR}/tavimo ${TAVIMO_INSTALL_FILES}/tavimo SYMBOLIC)
install(FILES ${TAVIMO_INSTALL_FILES}/tavimo DESTINATION bin)

foreach(size IN LISTS TAVIMO_ICON_SIZES)
  install(FILES ${TAVIMO_ICON_DIR}/${size}/tavimo.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# The desktop entry names the program by its installed path, known only when installing (the
# prefix may be given then).
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_desktop_entry.cmake)
