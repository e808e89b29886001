# The same commit gives the same bytes, wherever, whenever and by whoever it
# is built: every time stamp the build or a package writes is the commit's
# (SOURCE_DATE_EPOCH), and no build path reaches a program.

# SOURCE_DATE_EPOCH, in seconds since 1970 (UTC): the environment's, where a
# release or a distribution sets it; else the time git archive wrote into
# cmake/source-date-epoch when it made a source tarball (the file says
# $Format:%ct$ in a checkout: .gitattributes has it substituted); else the
# last commit's time from git. A tree with none of these (a copy without
# its history) builds, but its packages carry the configure time.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUILLORA_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  set(epoch_origin "the environment")
else()
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/source-date-epoch QUILLORA_SOURCE_DATE_EPOCH LIMIT_COUNT 1)
  set(epoch_origin "the source tarball")
  if(NOT QUILLORA_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    find_package(Git QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE QUILLORA_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(epoch_origin "the last commit")
  endif()
  if(NOT QUILLORA_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    string(TIMESTAMP QUILLORA_SOURCE_DATE_EPOCH "%s" UTC)
    message(WARNING "No SOURCE_DATE_EPOCH, no git history and no source tarball's date: "
                    "the packages carry the time of this configure, ${QUILLORA_SOURCE_DATE_EPOCH}")
    set(epoch_origin "the clock")
  endif()
endif()
if(NOT QUILLORA_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be whole seconds since 1970, not '${QUILLORA_SOURCE_DATE_EPOCH}'")
endif()
message(STATUS "SOURCE_DATE_EPOCH ${QUILLORA_SOURCE_DATE_EPOCH}, from ${epoch_origin}")

# No build path in a program: __FILE__ and any debug information name the
# sources relative to the top of the tree, and the build folder's files
# (generated sources) relative to it. GCC takes the last mapping that
# matches, so the build folder, which may lie inside the sources, comes last.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
# Windows programs: no link time in the PE header (ld writes 0; the
# header's checksum is then one of the contents alone).
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# Folders made by an install are 0755 whatever the umask of whoever runs it
# (files already get fixed modes from their install() rules).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Every package cpack makes reads this at its start (CPACK_PROJECT_CONFIG_FILE)
# and hands SOURCE_DATE_EPOCH, UTC and a plain locale to its generator and the
# tools it runs; and before packing, the staged files' times and modes are
# set alike (CPACK_PRE_BUILD_SCRIPTS).
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_reproducible.cmake.in
               ${PROJECT_BINARY_DIR}/cpack_reproducible.cmake @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_stage.cmake.in
               ${PROJECT_BINARY_DIR}/cpack_stage.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_reproducible.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/cpack_stage.cmake)
