# Cross-building for Windows with mingw-w64 (scripts/windows): Qt for Windows' own toolchain, and
# the libraries built for Windows beside it (libjpeg-turbo, GoogleTest) searched as its root is.
#   -DTESSALINE_QT_WINDOWS=<Qt prefix> -DTESSALINE_WINDOWS_DEPS=<prefix of the libraries>
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSALINE_QT_WINDOWS TESSALINE_WINDOWS_DEPS)
# Qt's toolchain chainloads the compilers' toolchain by the path it was built at; a Qt unpacked
# elsewhere carries that file at its root (64-bit or 32-bit x86).
foreach(compilers mingw-w64-x86_64.cmake mingw-w64-i686.cmake)
  if(EXISTS ${TESSALINE_QT_WINDOWS}/${compilers})
    set(QT_CHAINLOAD_TOOLCHAIN_FILE ${TESSALINE_QT_WINDOWS}/${compilers})
    break()
  endif()
endforeach()
include(${TESSALINE_QT_WINDOWS}/lib/cmake/Qt6/qt.toolchain.cmake)
if(TESSALINE_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${TESSALINE_WINDOWS_DEPS})
endif()
