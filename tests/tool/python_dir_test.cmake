# The Python package's install folder for a prefix is one the interpreter searches: for /usr and
# /usr/local `import pendrel` then works without PYTHONPATH. Run with
# cmake -DPython3_EXECUTABLE=... -DSOURCE_DIR=... -P python_dir_test.cmake.
cmake_minimum_required(VERSION 3.20)
include(${SOURCE_DIR}/cmake/PendrelPythonDir.cmake)
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print(';'.join(sys.path))"
  OUTPUT_VARIABLE searched OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(prefix /usr /usr/local)
  pendrel_python_site_dir(${prefix} dir)
  if(NOT "${prefix}/${dir}" IN_LIST searched)
    message(FATAL_ERROR "for ${prefix} the package would go to ${prefix}/${dir}, which the interpreter does not search: ${searched}")
  endif()
  message(STATUS "${prefix}: ${prefix}/${dir}")
endforeach()
pendrel_python_site_dir(/usr dir)
if(NOT dir STREQUAL "lib/python3/dist-packages")
  message(FATAL_ERROR "for /usr the package would go to ${dir}, not Debian's lib/python3/dist-packages")
endif()
pendrel_python_site_dir(/opt/elsewhere dir)
if(NOT dir STREQUAL "lib/python3/dist-packages")
  message(FATAL_ERROR "a prefix the interpreter does not search got ${dir}")
endif()
