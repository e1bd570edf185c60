# lmi_delay_load(target dll...): target loads these system DLLs at first use, through the
# delay-load helper and its hook (src/lminstaller/dllsearch.cpp), instead of at start by the
# loader, which searches the program's own folder first. The delay-load libraries sit in a
# folder searched before MinGW's, so every -l<dll> of the link line, the third-party
# libraries' included, takes them.
function(lmi_delay_load target)
  set(dir ${CMAKE_BINARY_DIR}/delayload)
  set(decorated OFF)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(decorated ON)
  endif()
  set(outputs)
  foreach(dll IN LISTS ARGN)
    find_library(implib NAMES lib${dll}.a REQUIRED NO_CACHE)
    add_custom_command(OUTPUT ${dir}/lib${dll}.a
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DAR=${CMAKE_AR} -DDLLTOOL=${CMAKE_DLLTOOL} -DIMPORT_LIBRARY=${implib}
              -DDLL=${dll}.dll -DOUTPUT=${dir}/lib${dll}.a -DDECORATED=${decorated}
              -P ${CMAKE_SOURCE_DIR}/cmake/MakeDelayLib.cmake
      DEPENDS ${implib} ${CMAKE_SOURCE_DIR}/cmake/MakeDelayLib.cmake VERBATIM)
    list(APPEND outputs ${dir}/lib${dll}.a)
    unset(implib)
  endforeach()
  add_custom_target(${target}_delayload DEPENDS ${outputs})
  add_dependencies(${target} ${target}_delayload)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${outputs})  # a new one relinks the target
  target_link_directories(${target} BEFORE PRIVATE ${dir})
endfunction()
