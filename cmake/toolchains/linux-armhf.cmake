# Debian's armhf (32-bit ARMv7 with hardware floating point) from an amd64
# Debian 12; otherwise as linux-arm64.cmake. scripts/install-deps cross-armhf
# installs what it needs.
set(LUMISTEP_TARGET_TRIPLET arm-linux-gnueabihf)
set(LUMISTEP_TARGET_DEBIAN_ARCH armhf)
set(LUMISTEP_TARGET_QEMU qemu-arm)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
