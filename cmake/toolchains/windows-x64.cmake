# Windows x64 with Debian's mingw-w64 compilers (the POSIX-thread flavour: Qt and
# the programs use std::thread and std::mutex). The same file builds Qt for
# Windows (scripts/qt-windows) and Lumistep (make windows); the tests run under
# wine64 through ctest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(LUMISTEP_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LUMISTEP_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMISTEP_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMISTEP_MINGW}-windres)

# Libraries and packages come from the compilers' own tree and from the prefixes
# named in CMAKE_PREFIX_PATH (Qt for Windows), never from the host's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${LUMISTEP_MINGW} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(LUMISTEP_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(LUMISTEP_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMISTEP_WINE64})
endif()
