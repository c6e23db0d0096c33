# The pages' templates and pictures, written into the resource script's folder
# (`_resources`, set by app/CMakeLists.txt) from the sources kept here: the
# templates by make_pages_rc.py, the pictures from SVG by rsvg-convert and
# ImageMagick (8-bit run-length compressed for the large ones, 24-bit on the
# button grey for the small ones).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(TESSARINE_RSVG rsvg-convert REQUIRED)
find_program(TESSARINE_MAGICK NAMES convert-im6.q16 convert REQUIRED)

set(_pages_rc ${_resources}/pages.rc)
add_custom_command(OUTPUT ${_pages_rc}
  COMMAND ${Python3_EXECUTABLE} ${TESSARINE_RESOURCE_DIR}/make_pages_rc.py ${CMAKE_SOURCE_DIR}/wizard/page_controls.h > ${_pages_rc}
  DEPENDS ${TESSARINE_RESOURCE_DIR}/make_pages_rc.py ${CMAKE_SOURCE_DIR}/wizard/page_controls.h
  COMMENT "Writing the page templates")

set(TESSARINE_PAGE_RESOURCES ${_pages_rc})
# name, width, height, BMP kind
foreach(_picture IN ITEMS "side;164;314;palette" "banner;420;57;palette"
                          "button_next;16;16;true" "button_cancel;16;16;true"
                          "button_browse;16;16;true" "button_retry;16;16;true")
  list(GET _picture 0 _name)
  list(GET _picture 1 _w)
  list(GET _picture 2 _h)
  list(GET _picture 3 _kind)
  if(_kind STREQUAL "palette")
    set(_convert -alpha off -dither None -colors 256 -type Palette -compress RLE)
  else()
    set(_convert -alpha off -type TrueColor -compress None)
  endif()
  set(_bmp ${_resources}/${_name}.bmp)
  add_custom_command(OUTPUT ${_bmp}
    COMMAND ${TESSARINE_RSVG} -w ${_w} -h ${_h} ${TESSARINE_RESOURCE_DIR}/${_name}.svg -o ${_resources}/${_name}.png
    COMMAND ${TESSARINE_MAGICK} ${_resources}/${_name}.png ${_convert} BMP3:${_bmp}
    DEPENDS ${TESSARINE_RESOURCE_DIR}/${_name}.svg
    COMMENT "Drawing ${_name}.bmp")
  list(APPEND TESSARINE_PAGE_RESOURCES ${_bmp})
endforeach()
add_custom_target(tessarine_page_resources DEPENDS ${TESSARINE_PAGE_RESOURCES})
