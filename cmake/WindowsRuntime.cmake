# On Windows the programs find their DLLs beside them: Qt's libraries and plugins and the mingw-w64
# runtime are copied into the output folder (for the tests under wine) and installed with the
# programs (for the installer). There is no windeployqt in a cross build.
get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT qt_core_dll)
  get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(qt_bin_dir ${qt_core_dll} DIRECTORY)
get_filename_component(qt_prefix ${qt_bin_dir} DIRECTORY)

set(windows_runtime_dlls)
foreach(module Core Gui Network Widgets PrintSupport)
  list(APPEND windows_runtime_dlls ${qt_bin_dir}/Qt6${module}.dll)
endforeach()
# The tests' own: QtTest, and the offscreen platform they run on.
set(test_runtime)
if(TESSALINE_TESTS)
  set(test_runtime ${qt_bin_dir}/Qt6Test.dll)
endif()
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    list(APPEND windows_runtime_dlls ${path})
  endif()
endforeach()
set(windows_plugins
  platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll
  imageformats/qjpeg.dll imageformats/qgif.dll imageformats/qico.dll)

set(copies)
foreach(dll ${windows_runtime_dlls} ${test_runtime})
  get_filename_component(name ${dll} NAME)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dll}
       ${CMAKE_BINARY_DIR}/bin/${name})
endforeach()
foreach(plugin ${windows_plugins})
  if(EXISTS ${qt_prefix}/plugins/${plugin})
    get_filename_component(folder ${plugin} DIRECTORY)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/${folder}
         COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qt_prefix}/plugins/${plugin}
         ${CMAKE_BINARY_DIR}/bin/${plugin})
    install(FILES ${qt_prefix}/plugins/${plugin} DESTINATION ${folder})
  endif()
endforeach()
# The Chinese texts of Qt's own dialogs, from Debian's qt6-translations-l10n (the same for every
# system).
find_file(qtbase_zh_CN qtbase_zh_CN.qm PATHS /usr/share/qt6/translations NO_CMAKE_FIND_ROOT_PATH)
if(qtbase_zh_CN)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/translations
       COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qtbase_zh_CN}
       ${CMAKE_BINARY_DIR}/bin/translations/qtbase_zh_CN.qm)
  install(FILES ${qtbase_zh_CN} DESTINATION translations)
endif()
add_custom_target(windows_runtime ALL ${copies} VERBATIM)
install(FILES ${windows_runtime_dlls} DESTINATION .)
