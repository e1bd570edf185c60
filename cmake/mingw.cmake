# Cross-compiling with Debian's MinGW-w64 posix-thread compilers; included by the two
# per-target toolchain files, which set LMI_TRIPLE first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${LMI_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LMI_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LMI_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${LMI_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
