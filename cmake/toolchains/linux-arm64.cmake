# Debian's arm64 (aarch64) from an amd64 Debian 12: the cross compiler of
# crossbuild-essential-arm64, the :arm64 libraries where Debian keeps them, Qt's
# host tools (moc, rcc) from this machine's own Qt, and the programs built run
# under qemu-user, so that ctest and help2man run them as they would natively.
# scripts/install-deps cross-arm64 installs all of it.
set(LUMISTEP_TARGET_TRIPLET aarch64-linux-gnu)
set(LUMISTEP_TARGET_DEBIAN_ARCH arm64)
set(LUMISTEP_TARGET_QEMU qemu-aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
