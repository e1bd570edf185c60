# The third-party libraries that scripts/build-deps.sh built for this target, found in the cache
# folder named by the hash of that script (the same rule as scripts/env.sh).
if(DEFINED ENV{LMI_DEPS_DIR})
  set(_deps_root "$ENV{LMI_DEPS_DIR}")
elseif(DEFINED ENV{LMI_CACHE})
  set(_deps_root "$ENV{LMI_CACHE}/deps")
else()
  set(_deps_root /var/cache/lminstaller/deps)
endif()
file(SHA256 "${CMAKE_SOURCE_DIR}/scripts/build-deps.sh" _recipe)
string(SUBSTRING "${_recipe}" 0 12 _recipe)
# A changed recipe means other libraries: configure again and follow it (unless given with -D).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/scripts/build-deps.sh")
if(NOT LMI_DEPS_PREFIX)
  set(LMI_DEPS_PREFIX "${_deps_root}/${LMI_TRIPLE}/${_recipe}")
endif()
if(NOT EXISTS "${LMI_DEPS_PREFIX}/.complete")
  message(FATAL_ERROR "No libraries in ${LMI_DEPS_PREFIX}: run scripts/setup.sh (make test does)")
endif()

function(lmi_import name)
  cmake_parse_arguments(ARG "" "" "LIBS;DEPS;DEFS" ${ARGN})
  add_library(lmi::${name} INTERFACE IMPORTED GLOBAL)
  set(_files)
  foreach(lib IN LISTS ARG_LIBS)
    list(APPEND _files "${LMI_DEPS_PREFIX}/lib/lib${lib}.a")
  endforeach()
  set_target_properties(lmi::${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${LMI_DEPS_PREFIX}/include"
    INTERFACE_LINK_LIBRARIES "${_files};${ARG_DEPS}"
    INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFS}")
endfunction()

lmi_import(crypto LIBS crypto DEPS ws2_32 gdi32 crypt32 bcrypt advapi32 user32)
lmi_import(ssl LIBS ssl DEPS lmi::crypto)
lmi_import(curl LIBS curl DEPS lmi::ssl z ws2_32 crypt32 bcrypt advapi32 DEFS CURL_STATICLIB)
lmi_import(minizip LIBS minizip DEPS z)
lmi_import(jsoncpp LIBS jsoncpp)
lmi_import(pugixml LIBS pugixml)
if(LMI_BUILD_TESTS)
  lmi_import(gtest LIBS gmock gtest)
  lmi_import(gtest_main LIBS gtest_main DEPS lmi::gtest)
endif()
