# bench/trails_bench.cpp draws in a GLUT window; quillora_glut supplies the
# buffer swap (presentFrame).
target_link_libraries(quillora_bench PRIVATE quillora_glut)
