# The test seam of the X front ends' test and benchmark builds
# (tests/support/frame_seam.cpp): the picture's path forced from the
# environment, swaps and steps counted. Never linked into an installed program.
function(quillora_add_frame_seam target)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/frame_seam.cpp)
  target_link_options(${target} PRIVATE
    -Wl,--wrap=_Z28drawInPlaceIfSwapKeepsBufferbPFvvE -Wl,--wrap=_Z13platformSleepj
    -Wl,--wrap=_Z18visualTakesPictureP9_XDisplayP6Visuali)
  target_link_libraries(${target} PRIVATE OpenGL::GLX ${CMAKE_DL_LIBS})
endfunction()
