# Cross-builds the Windows host on Debian with MinGW-w64, the posix-threads variant
# (std::thread and std::mutex need it; the win32 variant has neither in GCC 12).
# Boost and nlohmann-json are used header-only: scripts/build-windows.sh copies Debian's
# installed headers into the build folder and passes that folder as CARE_WINDOWS_DEPS,
# so that nothing of the Linux system's own headers or libraries reaches the build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CARE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CARE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CARE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CARE_MINGW_PREFIX}-windres)

set(CARE_WINDOWS_DEPS "" CACHE PATH "Folder whose include/ holds the header-only libraries")
set(CMAKE_FIND_ROOT_PATH /usr/${CARE_MINGW_PREFIX} ${CARE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The program runs on machines without MinGW: its C++ runtime and the threads library
# go into the executable instead of DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# GCC 12 warns falsely about overlapping copies inside libstdc++'s string concatenation
# when it inlines it for this target (a known fault of that compiler version).
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
