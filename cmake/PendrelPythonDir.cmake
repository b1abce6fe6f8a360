# pendrel_python_site_dir(<prefix> <variable>): the folder, relative to <prefix>, where the
# interpreter ${Python3_EXECUTABLE} looks for packages installed under that prefix: the first of
# its site folders inside the prefix (Debian: lib/python3/dist-packages for /usr,
# lib/python3.X/dist-packages for /usr/local; the folders of /usr/local are not taken for /usr).
# A prefix the interpreter does not search gets lib/python3/dist-packages (PYTHONPATH finds it).
function(pendrel_python_site_dir prefix variable)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} -c [=[
import os, site, sys
prefix = os.path.normpath(sys.argv[1])
for folder in site.getsitepackages():
    inside = os.path.relpath(os.path.normpath(folder), prefix)
    if not inside.startswith(os.pardir) and not inside.startswith("local" + os.sep):
        print(inside)
        break
]=] ${prefix}
    OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(dir STREQUAL "")
    set(dir lib/python3/dist-packages)
  endif()
  set(${variable} ${dir} PARENT_SCOPE)
endfunction()
