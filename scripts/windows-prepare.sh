# Sourced by scripts/windows and scripts/windows-i686: what a cross build for Windows stands on.
#   prepare_windows ARCH    (ARCH: x86_64 or i686)
# sets triplet, compiler_toolchain, qt (Qt for Windows: TESSALINE_QT_WINDOWS, or
# TESSALINE_QT_WINDOWS_I686 for i686, else the cache folder, filled from
# ../shared/windows/qt6-mingw*-*.tar.xz (TESSALINE_WINDOWS_ARCHIVES: another folder) or built from
# Debian's own qt6-base source, about 50 CPU-minutes) and deps (libjpeg-turbo from Debian's source
# and GoogleTest from /usr/src/googletest, built for it). Expects root (the project's folder),
# jobs and cache to be set.

# Debian's source packages, fetched without touching the system's apt sources.
source_package() {
  local name=$1 into=$2
  local apt="$cache/apt"
  mkdir -p "$apt/lists/partial" "$into"
  { grep -h '^URIs:\|^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/* 2>/dev/null || true; } |
    head -1 |
    sed -E 's/^(URIs:|deb)[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+).*/\3/' >"$apt/mirror"
  echo "deb-src $(cat "$apt/mirror") bookworm main" >"$apt/sources.list"
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
                 -o "Dir::State::Lists=$apt/lists" -o "APT::Sandbox::User=root")
  apt-get "${options[@]}" update -qq
  (cd "$into" && apt-get "${options[@]}" source -qq "$name" >/dev/null)
}

prepare_windows() {
  local arch=$1 qt_name suffix given what
  case "$arch" in
    x86_64) qt_name=qt6-mingw64 suffix= given=${TESSALINE_QT_WINDOWS:-} what="Windows" ;;
    i686) qt_name=qt6-mingw-i686 suffix=-i686 given=${TESSALINE_QT_WINDOWS_I686:-}
          what="32-bit Windows" ;;
    *) echo "prepare_windows: no such architecture: $arch" >&2; return 2 ;;
  esac
  triplet=$arch-w64-mingw32
  compiler_toolchain=$cache/mingw-w64-$arch.cmake
  cat >"$compiler_toolchain" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $arch)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triplet)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(PREPEND CMAKE_FIND_ROOT_PATH "\${CMAKE_CURRENT_LIST_DIR}")
TOOLCHAIN

  # ---- Qt for Windows
  qt=${given:-$cache/$qt_name}
  if [ ! -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
    # Beside the clone; for a git worktree, beside the main clone too.
    local archives=${TESSALINE_WINDOWS_ARCHIVES:-$root/../shared/windows}
    if [ -z "${TESSALINE_WINDOWS_ARCHIVES:-}" ] && [ ! -d "$archives" ]; then
      local common
      common=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
      [ -n "$common" ] && archives=$(dirname "$common")/../shared/windows
    fi
    local archive
    archive=$(ls "$archives"/$qt_name-*.tar.xz 2>/dev/null | head -1 || true)
    qt=$cache/$qt_name
    if [ -n "$archive" ]; then
      echo "== Qt for $what from $(basename "$archive")"
      rm -rf "$qt"
      tar -C "$cache" -xJf "$archive"
    else
      echo "== Qt for $what built from Debian's qt6-base source (about 50 CPU-minutes, $jobs jobs)"
      local start qt_source
      start=$(date +%s)
      rm -rf "$cache/qt-source$suffix" "$cache/qt-build$suffix"
      source_package qt6-base "$cache/qt-source$suffix"
      qt_source=$(ls -d "$cache/qt-source$suffix"/qt6-base-*/ | head -1)
      cmake -S "$qt_source" -B "$cache/qt-build$suffix" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$compiler_toolchain" -DCMAKE_INSTALL_PREFIX="$qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DFEATURE_tabletevent=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DINPUT_openssl=no \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DCMAKE_C_FLAGS="-ffile-prefix-map=$qt_source=." \
        -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$qt_source=." >"$cache/qt-configure$suffix.log"
      cmake --build "$cache/qt-build$suffix" -j"$jobs" >"$cache/qt-build$suffix.log"
      cmake --install "$cache/qt-build$suffix" >/dev/null
      cp "$compiler_toolchain" "$qt/"
      rm -rf "$cache/qt-build$suffix" "$cache/qt-source$suffix"
      echo "Qt for $what built in $(( $(date +%s) - start )) s"
    fi
  fi

  # ---- libjpeg-turbo and GoogleTest for Windows
  deps=$cache/deps-${qt_name#qt6-}
  if [ ! -f "$deps/.built" ]; then
    echo "== libjpeg-turbo (Debian's source) and GoogleTest for $what"
    local build=$cache/deps-build$suffix jpeg_source
    rm -rf "$deps" "$cache/jpeg-source$suffix" "$build"
    source_package libjpeg-turbo "$cache/jpeg-source$suffix"
    jpeg_source=$(ls -d "$cache/jpeg-source$suffix"/libjpeg-turbo-*/ | head -1)
    cmake -S "$jpeg_source" -B "$build/jpeg" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$compiler_toolchain" -DCMAKE_INSTALL_PREFIX="$deps" \
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >/dev/null
    cmake --build "$build/jpeg" -j"$jobs" >/dev/null
    cmake --install "$build/jpeg" >/dev/null
    cmake -S /usr/src/googletest -B "$build/gtest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$compiler_toolchain" -DCMAKE_INSTALL_PREFIX="$deps" >/dev/null
    cmake --build "$build/gtest" -j"$jobs" >/dev/null
    cmake --install "$build/gtest" >/dev/null
    rm -rf "$build" "$cache/jpeg-source$suffix"
    touch "$deps/.built"
  fi
}
