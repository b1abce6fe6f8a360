# pendrel_subsystem(<name> [CORE <source>...] [OBJECTS <source>...] [UI <source>...]
#                   [DEPENDS <target>...])
#
# Declares one subsystem folder of the module:
#   CORE     the subsystem's own code without published objects, a static library
#            pendrel_<name>_core that the module, the tests and the benchmarks link;
#   OBJECTS  the published objects, an object library pendrel_<name>_objects compiled into the
#            module (they see the frame);
#   UI       the subsystem's windows (Qt), an object library pendrel_<name>_ui compiled into the
#            dialog library (they see the shared Qt services of gui/ui and the core);
#   DEPENDS  what the core needs besides the runtime and the base errors.
# Everything is built with hidden visibility: the module exports only its four entry points, the
# dialog library only its entry table.
function(pendrel_subsystem name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "CORE;OBJECTS;UI;DEPENDS")
  set(core pendrel_${name}_core)
  if(arg_CORE)
    add_library(${core} STATIC ${arg_CORE})
    target_include_directories(${core} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${core} PUBLIC pendrel_base pendrel_runtime ${arg_DEPENDS})
    set_target_properties(${core} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    set_property(GLOBAL APPEND PROPERTY PENDREL_MODULE_LIBRARIES ${core})
  endif()
  if(arg_OBJECTS)
    set(objects pendrel_${name}_objects)
    add_library(${objects} OBJECT ${arg_OBJECTS})
    target_link_libraries(${objects} PUBLIC pendrel_frame ${arg_DEPENDS})
    if(arg_CORE)
      target_link_libraries(${objects} PUBLIC ${core})
    endif()
    set_target_properties(${objects} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    set_property(GLOBAL APPEND PROPERTY PENDREL_MODULE_OBJECTS ${objects})
  endif()
  if(arg_UI)
    set(ui pendrel_${name}_ui)
    add_library(${ui} OBJECT ${arg_UI})
    target_link_libraries(${ui} PUBLIC pendrel_gui_ui pendrel_host_header)
    if(arg_CORE)
      target_link_libraries(${ui} PUBLIC ${core})
    endif()
    set_target_properties(${ui} PROPERTIES AUTOMOC ON AUTORCC ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    set_property(GLOBAL APPEND PROPERTY PENDREL_DIALOG_FORMS ${ui})
  endif()
endfunction()
