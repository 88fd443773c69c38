# The project's version as code sees it: tsf_version.h, generated into the build folder and
# reached through the interface target tsf_version. The module's version block and the
# tools take it from there, so project(VERSION) is the only place it is written.
foreach(part MAJOR MINOR PATCH TWEAK)
  set(TSF_VERSION_${part} ${PROJECT_VERSION_${part}})
  if(TSF_VERSION_${part} STREQUAL "")
    set(TSF_VERSION_${part} 0)
  endif()
endforeach()
set(TSF_VERSION_TEXT "${TSF_VERSION_MAJOR}.${TSF_VERSION_MINOR}.${TSF_VERSION_PATCH}.${TSF_VERSION_TWEAK}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tsf_version.h.in ${PROJECT_BINARY_DIR}/generated/tsf_version.h @ONLY)

add_library(tsf_version INTERFACE)
target_include_directories(tsf_version INTERFACE $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>)
