# Project-wide compile flags: warnings, sanitizers, fuzzing instrumentation.
add_compile_options(-Wall -Wextra)
if(TSF_WERROR)
  add_compile_options(-Werror)
endif()
if(TSF_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()
if(TSF_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TSF_FUZZ needs clang")
  endif()
  # Undefined behaviour stops a fuzz run like a crash, so it is found and reported.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()

# Library sources are collected by folder, so a new class is a new file pair and nothing else.
function(tsf_glob_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# tsf_library(NAME DIRS d... LIBS l... [INTERNAL]): a static library of the .cpp files in the
# folders, or an interface library while the folders are still empty. A toolkit library shows
# only the public include root and is TsFilterDWF6::NAME (the file libtsf_NAME.a); an INTERNAL
# one (the stand-in host) keeps the source tree as its include root and is not installed.
# The target itself is tsf_NAME, so a parent project's own "w2d" or "platform" does not clash.
function(tsf_library name)
  cmake_parse_arguments(A "INTERNAL" "" "DIRS;LIBS" ${ARGN})
  tsf_glob_sources(srcs ${A_DIRS})
  set(target tsf_${name})
  if(srcs)
    add_library(${target} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_link_libraries(${target} ${scope} ${A_LIBS})
  if(A_INTERNAL)
    target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR})
    return()
  endif()
  tsf_public_includes(${target} ${scope})
  target_compile_features(${target} ${scope} cxx_std_17)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  add_library(TsFilterDWF6::${name} ALIAS ${target})
endfunction()
