# What an install gives: the module with the runtime it loads, the W2D and DWF toolkits with
# the platform layer they stand on, their public headers and the host interface headers (under
# include/, keeping their source paths), the driver and the dump tool; and how another project
# finds them: the CMake package TsFilterDWF6 and the pkg-config file tsfilterdwf6.
include(CMakePackageConfigHelpers)

set(TSF_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TsFilterDWF6)

# Installed, each program and the module find the shared libraries beside them by a relative
# path, so the prefix may move and the build folder may go.
file(RELATIVE_PATH lib_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set(tsf_programs tsf_host)
if(TARGET w2d_dump)
  list(APPEND tsf_programs w2d_dump)
endif()
set_target_properties(${tsf_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${lib_from_bin}")
set_target_properties(TsFilter_DWF6 PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS tsf_platform tsf_com_runtime tsf_w2d tsf_dwf_foundation tsf_dwf_package tsf_dwf TsFilter_DWF6 ${tsf_programs}
  EXPORT TsFilterDWF6Targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

foreach(dir IN LISTS TSF_PUBLIC_HEADER_DIRS)
  get_filename_component(parent ${dir} DIRECTORY)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${parent}
    FILES_MATCHING PATTERN "*.h" REGEX "/platform/runtime$" EXCLUDE)
endforeach()

# The package configuration looks up again what the exported static libraries link: CMake
# packages by name, pkg-config modules as "PREFIX;module" pairs (their PkgConfig:: targets).
set(TSF_PACKAGE_DEPENDENCIES ZLIB Freetype)
set(TSF_PKG_CONFIG_DEPENDENCIES FONTCONFIG fontconfig)
set(TSF_PC_REQUIRES "zlib freetype2 fontconfig")
if(TARGET PkgConfig::LIBDEFLATE)
  list(APPEND TSF_PKG_CONFIG_DEPENDENCIES LIBDEFLATE libdeflate)
  string(APPEND TSF_PC_REQUIRES " libdeflate")
endif()

install(EXPORT TsFilterDWF6Targets NAMESPACE TsFilterDWF6:: DESTINATION ${TSF_CMAKE_INSTALL_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TsFilterDWF6Config.cmake.in
  ${PROJECT_BINARY_DIR}/TsFilterDWF6Config.cmake INSTALL_DESTINATION ${TSF_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TsFilterDWF6ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TsFilterDWF6Config.cmake ${PROJECT_BINARY_DIR}/TsFilterDWF6ConfigVersion.cmake
  DESTINATION ${TSF_CMAKE_INSTALL_DIR})

# The pkg-config file finds the prefix from its own folder.
file(RELATIVE_PATH TSF_PC_PREFIX_FROM_FILE ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TSF_PC_PREFIX_FROM_FILE "${TSF_PC_PREFIX_FROM_FILE}")
set(TSF_PC_SYSTEM_LIBS "")
foreach(lib IN LISTS CMAKE_DL_LIBS)
  string(APPEND TSF_PC_SYSTEM_LIBS " -l${lib}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tsfilterdwf6.pc.in ${PROJECT_BINARY_DIR}/tsfilterdwf6.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tsfilterdwf6.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
