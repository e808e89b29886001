# bench/trails_bench.cpp draws in a GLUT window; quillora_glut supplies the
# buffer swap (presentFrame).
target_link_libraries(quillora_bench PRIVATE quillora_glut)

# Whole-process figures (bench/process_bench.cpp): the screensaver and the
# driver's floor program are started with a preloaded probe that reports the
# time and the peak resident size at a given buffer swap.
add_executable(quillora_points_floor floor/points_floor.cpp)
target_include_directories(quillora_points_floor PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(quillora_points_floor PRIVATE GLUT::GLUT OpenGL::GL OpenGL::GLU)
add_library(quillora_swap_probe MODULE probe/swap_probe.c)
target_link_libraries(quillora_swap_probe PRIVATE ${CMAKE_DL_LIBS})
# A shared object: position-independent code rather than the executables'
# -fPIE, and the hardening link options without -pie.
target_compile_options(quillora_swap_probe PRIVATE -fPIC)
set_property(TARGET quillora_swap_probe PROPERTY LINK_OPTIONS -Wl,-z,relro -Wl,-z,now)
add_dependencies(quillora_bench quillora quillora_points_floor quillora_swap_probe)
target_compile_definitions(quillora_bench PRIVATE
  QUILLORA_PROGRAM="$<TARGET_FILE:quillora>"
  QUILLORA_FLOOR_PROGRAM="$<TARGET_FILE:quillora_points_floor>"
  QUILLORA_SWAP_PROBE="$<TARGET_FILE:quillora_swap_probe>")

# What each kind of GL work costs the first time (bench/floor/first_use.cpp).
add_executable(quillora_first_use floor/first_use.cpp)
target_link_libraries(quillora_first_use PRIVATE GLUT::GLUT OpenGL::GL)
add_dependencies(quillora_bench quillora_first_use)
