# The Debian package (cpack -G DEB in a build configured with CMAKE_INSTALL_PREFIX=/usr): one
# package, pendrel02, holding the whole installed layout. Installing it registers the modules
# for the machine; removing it unregisters them.
set(CPACK_PACKAGE_NAME pendrel02)
set(CPACK_PACKAGE_VENDOR "Pendrel02 developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "in-process component library for engineering applications")
set(CPACK_PACKAGE_DESCRIPTION
  "Pendrel02 is a module of automation objects (string functions, hashing,\n\
numeric evaluators, molecular weights, common dialogs, tool links, file\n\
finding, layered settings) that hosts create by ProgID through the\n\
runtime's registry and call through vtable slots or late-bound by name.\n\
.\n\
This package holds the module and its dialog library, the desktop\n\
companion, the runtime with its headers, CMake and pkg-config files, the\n\
pendrel command-line tool and the Python package. Installing it registers\n\
the module for every user of the machine.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME pendrel02)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Pendrel02 developers <pendrel02@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The runtime is a public library: its shlibs entry, and the ldconfig trigger (packaging/triggers).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The modules and the tool link the runtime of this same package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/platform)
# The binding is built for one Python version (its file name carries it); shlibdeps cannot see
# that, as an extension links no libpython.
math(EXPR python_next_minor "${Python3_VERSION_MINOR} + 1")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), \
python3 (<< ${Python3_VERSION_MAJOR}.${python_next_minor})")
# Libraries the runtime and the module open on first use (pendrel/shared_library.h) are in no
# DT_NEEDED entry, so shlibdeps cannot see them: the packages holding them where the package is
# built are named here, at least the version built against.
set(opened_on_use "")
foreach(library IN ITEMS curl gio-2.0 icuuc icui18n)
  find_library(PENDREL_OPENED_${library} ${library} REQUIRED)
  file(REAL_PATH ${PENDREL_OPENED_${library}} file)  # the file of the soname the code opens
  execute_process(COMMAND dpkg-query -S ${file} OUTPUT_VARIABLE owner RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(failed)
    message(STATUS "No Debian package holds ${file}; the package will not depend on it")
    continue()
  endif()
  string(REGEX REPLACE ":.*" "" package "${owner}")  # "libcurl4:amd64: /usr/lib/..."
  execute_process(COMMAND dpkg-query -W "-f=\${Version}" ${package} OUTPUT_VARIABLE version
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "-[^-]*$" "" version "${version}")  # without the Debian revision
  list(APPEND opened_on_use "${package} (>= ${version})")
endforeach()
list(REMOVE_DUPLICATES opened_on_use)
foreach(dependency IN LISTS opened_on_use)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${dependency}")
endforeach()
# pendrel.evaluate takes and gives numpy arrays; the package imports numpy only when it is called.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-numpy")

# The maintainer scripts register what the package installs, by its installed paths.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(module_dir ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pendrel02)
set(MODULES "${module_dir}/$<TARGET_FILE_NAME:Pendrel02> ${module_dir}/$<TARGET_FILE_NAME:PendrelDesktop>")
set(MODULES_REVERSED "${module_dir}/$<TARGET_FILE_NAME:PendrelDesktop> ${module_dir}/$<TARGET_FILE_NAME:Pendrel02>")
foreach(script postinst prerm postrm)
  configure_file(packaging/${script}.in ${PROJECT_BINARY_DIR}/packaging/${script}.in @ONLY)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/packaging/${script} INPUT ${PROJECT_BINARY_DIR}/packaging/${script}.in
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/postinst ${PROJECT_BINARY_DIR}/packaging/prerm
  ${PROJECT_BINARY_DIR}/packaging/postrm ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
