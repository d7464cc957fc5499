# Lays out the static site: the page's FILES, the module, the icons rendered from the desktop's
# SVG, the index, the service worker with the list of every file
# and a cache name that changes with any of them, and, given a ZIP, the zip of it all (written by
# STABLE_ZIP). The window is written into the index by start-page.mjs, run by NODE. Run by the
# site targets.
file(REMOVE_RECURSE ${SITE})
file(MAKE_DIRECTORY ${SITE})
foreach(f ${FILES})
  if(f STREQUAL "index.html" OR f STREQUAL "sw.js")
    continue()
  endif()
  if(f STREQUAL "manifest.webmanifest")
    # The project's version, for an admin to see which one a server hosts.
    configure_file(${SOURCE}/${f} ${SITE}/${f} @ONLY)
    continue()
  endif()
  file(COPY ${SOURCE}/${f} DESTINATION ${SITE})
endforeach()
configure_file(${SOURCE}/index.html ${SITE}/index.html @ONLY)
file(COPY ${MODULE_JS} ${MODULE_WASM} DESTINATION ${SITE})
# The window and the view's first raster written into the page, by the module itself.
execute_process(COMMAND ${NODE} ${SOURCE}/start-page.mjs ${SITE}/quarnel.js ${SITE}/quarnel.wasm ${SITE}/index.html
                COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE ${ICON} ${SITE}/icon.svg)

find_program(RSVG rsvg-convert REQUIRED)
foreach(icon "icon-192.png;192" "icon-512.png;512" "apple-touch-icon.png;180")
  list(GET icon 0 name)
  list(GET icon 1 size)
  execute_process(COMMAND ${RSVG} --width ${size} --height ${size} --format png ${ICON} --output ${SITE}/${name}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

file(GLOB files RELATIVE ${SITE} ${SITE}/*)
list(SORT files)
set(digests "")
set(list "    './',\n")
foreach(f ${files})
  file(SHA256 ${SITE}/${f} digest)
  string(APPEND digests "${f} ${digest}\n")
  # The page is kept once, as './', which answers for index.html too.
  if(NOT f STREQUAL "index.html")
    string(APPEND list "    './${f}',\n")
  endif()
endforeach()
string(SHA256 digest "${digests}")
string(SUBSTRING ${digest} 0 12 digest)
set(CACHE_NAME "quarnel-${VERSION}-${digest}")
set(FILE_LIST "${list}")
configure_file(${SOURCE}/sw.js ${SITE}/sw.js @ONLY)

if(ZIP)
  # Sorted entries with the commit's time and fixed permissions: the same source, the same zip.
  execute_process(COMMAND python3 ${STABLE_ZIP} ${ZIP} ${SITE} COMMAND_ERROR_IS_FATAL ANY)
endif()
