# Writes a delay-load twin of a MinGW import library (cmake -P): every function it imports, bound
# at first call, plus the library's own non-import members (libgdiplus.a carries some data).
#   -DNM= -DAR= -DDLLTOOL= -DIMPORT_LIBRARY=lib<dll>.a -DDLL=<name>.dll -DOUTPUT= -DDECORATED=ON|OFF
# DECORATED: 32-bit x86, where import symbols carry an extra leading "_" and stdcall's "@n".
execute_process(COMMAND ${NM} -A ${IMPORT_LIBRARY} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${symbols}")
set(def "LIBRARY ${DLL}\nEXPORTS\n")
set(import_members)
set(all_members)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[^:]+:([^:]+):[0-9a-f ]* ([A-Za-z]) (.+)$")
    continue()
  endif()
  set(member ${CMAKE_MATCH_1})
  set(type ${CMAKE_MATCH_2})
  set(name ${CMAKE_MATCH_3})
  list(APPEND all_members ${member})
  if(type STREQUAL "I")
    list(APPEND import_members ${member})
    if(name MATCHES "^__imp_(.+)$")
      set(name ${CMAKE_MATCH_1})
      if(DECORATED)
        string(REGEX REPLACE "^_" "" name "${name}")
      endif()
      string(APPEND def "  ${name}\n")
    endif()
  endif()
endforeach()
file(WRITE ${OUTPUT}.def "${def}")
set(kill_at)
if(DECORATED)
  set(kill_at --kill-at)  # the DLL exports the bare names
endif()
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${DLLTOOL} --input-def ${OUTPUT}.def --dllname ${DLL} --output-delaylib ${OUTPUT} ${kill_at}
                COMMAND_ERROR_IS_FATAL ANY)

list(REMOVE_DUPLICATES all_members)
list(REMOVE_ITEM all_members ${import_members})
if(all_members)
  set(extract_dir ${OUTPUT}.members)
  file(REMOVE_RECURSE ${extract_dir})
  file(MAKE_DIRECTORY ${extract_dir})
  execute_process(COMMAND ${AR} x ${IMPORT_LIBRARY} ${all_members} WORKING_DIRECTORY ${extract_dir}
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${AR} rs ${OUTPUT} ${all_members} WORKING_DIRECTORY ${extract_dir}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
