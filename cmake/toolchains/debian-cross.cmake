# What every Debian cross build shares, included by the toolchain file of each
# target after it set LUMISTEP_TARGET_TRIPLET (the GNU triplet),
# LUMISTEP_TARGET_DEBIAN_ARCH (Debian's name, which the packages carry) and
# LUMISTEP_TARGET_QEMU (the qemu-user program for it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${LUMISTEP_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LUMISTEP_TARGET_TRIPLET}-g++)
# Debian's multiarch folders (/usr/lib/<triplet>, /usr/include/<triplet>).
set(CMAKE_LIBRARY_ARCHITECTURE ${LUMISTEP_TARGET_TRIPLET})
# The packages' architecture (packaging/CMakeLists.txt) follows the build's.
set(LUMISTEP_DEBIAN_ARCH ${LUMISTEP_TARGET_DEBIAN_ARCH} CACHE STRING "Debian architecture of the packages")

# The target's libraries and CMake packages live in the same /usr as this
# machine's, under the triplet, so the whole file system is the root; programs
# (the compilers, moc, rcc, help2man) are this machine's.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Qt's host tools (moc, rcc) come from this machine's Qt 6 of the same version.
set(QT_HOST_PATH /usr CACHE PATH "Qt for the build machine's tools")
# pkg-config for the target: Debian's <triplet>-pkg-config (pkgconf:<arch>)
# looks only in the target's folders.
set(PKG_CONFIG_EXECUTABLE ${LUMISTEP_TARGET_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config for the target")

# A built program runs under qemu-user, which finds the target's loader and
# libraries under / (-L /): ctest runs the tests this way, help2man the
# programs (through binfmt, which scripts/install-deps registers).
find_program(LUMISTEP_QEMU_PROGRAM ${LUMISTEP_TARGET_QEMU})
if(LUMISTEP_QEMU_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMISTEP_QEMU_PROGRAM} -L /)
endif()
