# What the toolkits and the module show to those who build against them: one include root in
# the build folder that reaches only the public folders, by links to the sources, so an
# include keeps its source path ("w2d/stream/file.h") while tests/, engine/, tools/ and the
# filter's own headers stay out of reach. The installed include folder has the same shape.
set(TSF_PUBLIC_HEADER_DIRS w2d dwf platform filter/host)
set(TSF_PUBLIC_INCLUDE_DIR ${PROJECT_BINARY_DIR}/public_include)

foreach(dir IN LISTS TSF_PUBLIC_HEADER_DIRS)
  get_filename_component(parent ${TSF_PUBLIC_INCLUDE_DIR}/${dir} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${dir} ${TSF_PUBLIC_INCLUDE_DIR}/${dir} SYMBOLIC)
endforeach()

# Gives a target the public include root, in the build and once installed.
function(tsf_public_includes name scope)
  target_include_directories(${name} ${scope}
    $<BUILD_INTERFACE:${TSF_PUBLIC_INCLUDE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endfunction()
