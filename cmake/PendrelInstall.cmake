# The installed layout (cmake --install, and the Debian package through CPack):
#
#   bin/pendrel                                  the command-line tool
#   share/man/man1/pendrel.1.gz                  its manual page, written from `pendrel --help`
#   <libdir>/libpendrel-runtime.so.<version>     the runtime hosts link, with its SONAME
#   <libdir>/pendrel02/                          the modules: libPendrel02.so, the dialog library
#                                                it loads from its own folder, libPendrelDesktop.so
#   include/pendrel/                             the host interface and the generated header
#   <libdir>/cmake/Pendrel02/                    find_package(Pendrel02 CONFIG): Pendrel02::runtime
#   <libdir>/pkgconfig/pendrel-runtime.pc        pkg-config --cflags --libs pendrel-runtime
#   <python dir>/pendrel/                        the Python package
#   share/doc/pendrel02/                         copyright, changelog, examples
#
# Every run-time search path is relative to $ORIGIN, so a scratch prefix works as /usr does.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PENDREL_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/pendrel02)
set(PENDREL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Pendrel02)
set(PENDREL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/pendrel02)

# The Python package goes where the interpreter the binding is built for looks for packages of
# the install prefix, so `import pendrel` works after installing without PYTHONPATH
# (cmake/PendrelPythonDir.cmake); -DPENDREL_INSTALL_PYTHONDIR=<relative folder> chooses another.
include(${CMAKE_CURRENT_LIST_DIR}/PendrelPythonDir.cmake)
# Build folders configured before kept the folder chosen for /usr whatever the prefix; that
# value, recognised by its old description, is chosen again.
get_property(python_dir_help CACHE PENDREL_INSTALL_PYTHONDIR PROPERTY HELPSTRING)
if(python_dir_help STREQUAL "Where the Python package is installed, relative to the prefix")
  unset(PENDREL_INSTALL_PYTHONDIR CACHE)
endif()
set(PENDREL_INSTALL_PYTHONDIR "" CACHE STRING
  "Where the Python package is installed, relative to the prefix (empty: where the interpreter looks)")
set(pendrel_python_dir "${PENDREL_INSTALL_PYTHONDIR}")
if("${pendrel_python_dir}" STREQUAL "")
  pendrel_python_site_dir(${CMAKE_INSTALL_PREFIX} pendrel_python_dir)
endif()

# Run-time search paths, relative to $ORIGIN in both trees. CMake's own rewrite of the build
# tree's path at install time makes room for it with a trailing separator, an empty entry that
# the loader reads as the current folder: a program using a module of a build tree (the
# demonstration registers one) would load the C++ library or libc from whatever folder it was
# started in. So the build tree's binary carries one $ORIGIN-relative path to the build tree's
# runtime, and the install writes the installed path in its place. The rewrite is made in the
# file and cannot lengthen the path, so the build tree's is lengthened with "/." where the
# installed one is longer.
#   target       the binary
#   destination  the folder it is installed in, relative to the prefix
#   build_dir    the folder the build writes it in
function(pendrel_install_origin_rpath target destination build_dir)
  file(RELATIVE_PATH up /${destination} /${CMAKE_INSTALL_LIBDIR})
  string(REGEX REPLACE "/$" "" up "${up}")
  set(installed "$ORIGIN")
  if(NOT up STREQUAL "")
    set(installed "$ORIGIN/${up}")
  endif()
  get_target_property(runtime_dir pendrel_runtime BINARY_DIR)
  file(RELATIVE_PATH to_runtime ${build_dir} ${runtime_dir})
  set(built "$ORIGIN/${to_runtime}")
  string(LENGTH "${installed}" installed_length)
  string(LENGTH "${built}" built_length)
  while(built_length LESS installed_length)
    string(APPEND built "/.")
    math(EXPR built_length "${built_length} + 2")
  endwhile()
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${built}")
  install(CODE "
    file(RPATH_CHANGE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\"
      OLD_RPATH \"${built}\" NEW_RPATH \"${installed}\")")
endfunction()

# Shared objects are not programs: installed without the execute bits.
set(library_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The runtime: a versioned shared library with its SONAME, the one target hosts link.
set_target_properties(pendrel_runtime PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  EXPORT_NAME runtime)
target_compile_features(pendrel_runtime INTERFACE cxx_std_20)
install(TARGETS pendrel_runtime EXPORT Pendrel02Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} PERMISSIONS ${library_permissions}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The modules, side by side: the module loads the dialog library from its own folder.
foreach(target Pendrel02 pendrel_dialogs PendrelDesktop)
  install(TARGETS ${target} LIBRARY DESTINATION ${PENDREL_INSTALL_MODULEDIR} PERMISSIONS ${library_permissions}
    NAMELINK_SKIP)
  pendrel_install_origin_rpath(${target} ${PENDREL_INSTALL_MODULEDIR} ${PROJECT_BINARY_DIR}/module)
endforeach()

install(TARGETS pendrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
get_target_property(tool_dir pendrel BINARY_DIR)
pendrel_install_origin_rpath(pendrel ${CMAKE_INSTALL_BINDIR} ${tool_dir})

# Hosts get the host interface only; the runtime's other headers stay internal.
install(FILES
  platform/include/pendrel/com.h
  platform/include/pendrel/com_util.h
  platform/include/pendrel/registry.h
  platform/include/pendrel/modules.h
  ${PENDREL_GENERATED_DIR}/include/pendrel/OruPendrel.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pendrel)

# The manual page, from the tool's own help text and its environment, files and examples.
set(man_page ${PROJECT_BINARY_DIR}/man/pendrel.1.gz)
add_custom_command(
  OUTPUT ${man_page}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/pendrel/man_page.py $<TARGET_FILE:pendrel>
          ${PROJECT_VERSION} ${man_page} ${PROJECT_SOURCE_DIR}/tools/pendrel/manual_sections.txt
  DEPENDS pendrel ${PROJECT_SOURCE_DIR}/tools/pendrel/man_page.py
          ${PROJECT_SOURCE_DIR}/tools/pendrel/manual_sections.txt
  COMMENT "Writing the pendrel manual page"
  VERBATIM)
add_custom_target(pendrel_man_page ALL DEPENDS ${man_page})
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The CMake package.
install(EXPORT Pendrel02Targets NAMESPACE Pendrel02:: DESTINATION ${PENDREL_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/Pendrel02Config.cmake.in ${PROJECT_BINARY_DIR}/Pendrel02Config.cmake
  INSTALL_DESTINATION ${PENDREL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/Pendrel02ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/Pendrel02Config.cmake ${PROJECT_BINARY_DIR}/Pendrel02ConfigVersion.cmake
  DESTINATION ${PENDREL_INSTALL_CMAKEDIR})

# The pkg-config file names the prefix given at install time (cmake --install --prefix, or /usr
# for the Debian package).
set(prefix "@prefix@")  # filled in at install time
configure_file(cmake/pendrel-runtime.pc.in ${PROJECT_BINARY_DIR}/pendrel-runtime.pc.in @ONLY)
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/pendrel-runtime.pc.in\" \"${PROJECT_BINARY_DIR}/pendrel-runtime.pc\" @ONLY)
  file(INSTALL \"${PROJECT_BINARY_DIR}/pendrel-runtime.pc\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")")

# The Python package as the build lays it out (sources, stubs, the binding).
if(TARGET pendrel_python)
  install(TARGETS pendrel_python LIBRARY DESTINATION ${pendrel_python_dir}/pendrel
    PERMISSIONS ${library_permissions})
  pendrel_install_origin_rpath(pendrel_python ${pendrel_python_dir}/pendrel ${PENDREL_PYTHON_DIR}/pendrel)
  install(DIRECTORY ${PENDREL_PYTHON_DIR}/pendrel/ DESTINATION ${pendrel_python_dir}/pendrel
    FILES_MATCHING PATTERN "*.py" PATTERN "*.pyi" PATTERN "__pycache__" EXCLUDE)
  install(DIRECTORY python/examples/pywin32 DESTINATION ${PENDREL_INSTALL_DOCDIR}/examples)
endif()

# Documents: the copyright statement, the changelog (compressed, as Debian keeps it) and the
# example host.
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${Python3_EXECUTABLE} -c
          "import gzip,sys; open(sys.argv[2],'wb').write(gzip.compress(open(sys.argv[1],'rb').read(),9,mtime=0))"
          ${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(pendrel_changelog ALL DEPENDS ${changelog})
install(FILES packaging/copyright ${changelog} DESTINATION ${PENDREL_INSTALL_DOCDIR})
install(DIRECTORY examples/host DESTINATION ${PENDREL_INSTALL_DOCDIR}/examples
  PATTERN "build*" EXCLUDE)
