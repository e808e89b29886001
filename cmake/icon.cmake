# Quillora's icon, made from one picture of the show's bright core,
# docs/quillora-icon.png: the 360x360 square around the core of
#   quillora-still --seed 20240601 --seconds 30 --trail 60 --size 1920x1080
# at (930, 420), the moment docs/quillora.png shows. Every program and
# package that carries an icon takes its pictures from here, so that they
# all look alike.
#
# quillora_icon_pictures(OUT_DIR SIZE...): adds the rules that write
# OUT_DIR/icon-SIZE.png for each SIZE (16, 24, 32, 48, 64 or 256 pixels) and
# sets QUILLORA_ICON_PICTURES in the caller to their paths. Each is the
# picture scaled to its size, its levels stretched (the black point raised,
# a gamma below 1 darkening the middle tones), darkened toward its rim (a
# radial gradient) and cut to a disc with transparent corners: the core
# white, its rays coloured, on black. The smaller the size, the more of the
# shells' faint light each pixel averages, so the higher its black point:
# at 16 pixels only the core and its brightest rays stay lit, as a shape
# that reads there. ImageMagick's convert; PNG32 without its time chunks, so
# that the same picture gives the same bytes.
find_program(QUILLORA_CONVERT convert REQUIRED)  # ImageMagick

set(QUILLORA_ICON_SOURCE ${PROJECT_SOURCE_DIR}/docs/quillora-icon.png)
# SIZE:BLACK POINT (%):GAMMA:RADIUS (%) AT WHICH THE RIM'S DARKENING REACHES BLACK
set(QUILLORA_ICON_LEVELS 16:35:0.8:60 24:32:0.8:60 32:30:0.85:62 48:25:0.9:65 64:20:0.9:68 256:10:1.0:75)

function(quillora_icon_pictures out_dir)
  set(pictures)
  foreach(size ${ARGN})
    set(levels)
    foreach(entry ${QUILLORA_ICON_LEVELS})
      if(entry MATCHES "^${size}:([0-9]+):([0-9.]+):([0-9]+)$")
        set(levels ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
      endif()
    endforeach()
    if(NOT levels)
      message(FATAL_ERROR "no icon levels for ${size} pixels")
    endif()
    list(GET levels 0 black)
    list(GET levels 1 gamma)
    list(GET levels 2 rim)
    math(EXPR half "${size} / 2")
    set(picture ${out_dir}/icon-${size}.png)
    add_custom_command(OUTPUT ${picture}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${QUILLORA_CONVERT} ${QUILLORA_ICON_SOURCE} -resize ${size}x${size} -level ${black}%,100%,${gamma}
              ( -size ${size}x${size} radial-gradient:white-black -level 0,${rim}% ) -compose multiply -composite
              ( -size ${size}x${size} xc:black -fill white -draw "circle ${half},${half} ${half},0" )
              -alpha off -compose CopyOpacity -composite -strip PNG32:${picture}
      DEPENDS ${QUILLORA_ICON_SOURCE} ${PROJECT_SOURCE_DIR}/cmake/icon.cmake
      COMMENT "Making the ${size}-pixel icon from docs/quillora-icon.png" VERBATIM)
    list(APPEND pictures ${picture})
  endforeach()
  set(QUILLORA_ICON_PICTURES ${pictures} PARENT_SCOPE)
endfunction()
