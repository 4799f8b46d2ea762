# Lays out the web build as the folder the race server serves (--web-root), holding nothing
# but the page and its files:
#
#   index.html                 the page; always revalidated by browsers
#   manifest.json, sw.js       the installed app's manifest and its service worker (web/sw.js),
#                              which precaches this build's files for playing offline
#   build-<id>/game.js|.wasm|.data, build-<id>/data/...   one build's files, named by a hash of
#                              their contents, so they can be cached for good and a new build
#                              can never mix with an old one
#
# Text-like files get a gzip twin (name.gz), and a brotli one (name.br) when the brotli tool is
# installed, that the server sends to browsers that accept them.
# Earlier build-* folders are removed: a page still open on an old build then gets a clean
# "not found" instead of pieces of the new one. Run as a CMake script:
#   cmake -D BIN=... -D DATA=... -D SITE=... -D PAGE=... -D PACKAGED="a|b" -P assemble_site.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" PACKAGED "${PACKAGED}")

set(_hashes "")
foreach(_f game.js game.wasm game.data)
    file(SHA256 "${BIN}/${_f}" _h)
    string(APPEND _hashes "${_h}")
endforeach()
string(SHA256 _id "${_hashes}")
string(SUBSTRING "${_id}" 0 12 _id)
set(_build "build-${_id}")

file(MAKE_DIRECTORY "${SITE}")
file(GLOB _old LIST_DIRECTORIES true "${SITE}/build-*")
foreach(_dir IN LISTS _old)
    if(NOT _dir STREQUAL "${SITE}/${_build}")
        file(REMOVE_RECURSE "${_dir}")
    endif()
endforeach()
file(REMOVE_RECURSE "${SITE}/${_build}.partial")
set(_out "${SITE}/${_build}.partial")
file(MAKE_DIRECTORY "${_out}")
file(COPY "${BIN}/game.js" "${BIN}/game.wasm" "${BIN}/game.data" DESTINATION "${_out}")

# Every data file that is not in the start-up package is fetched on demand from build-<id>/data/.
# The contact sheet and the loose cue files are the desktop tools' output, not the game's.
file(GLOB_RECURSE _all RELATIVE "${DATA}" "${DATA}/*")
foreach(_rel IN LISTS _all)
    if(_rel IN_LIST PACKAGED OR _rel STREQUAL "contact-sheet.png" OR _rel MATCHES "^cues/")
        continue()
    endif()
    get_filename_component(_dir "${_out}/data/${_rel}" DIRECTORY)
    file(COPY "${DATA}/${_rel}" DESTINATION "${_dir}")
endforeach()

find_program(_brotli brotli)
# Both twins of one file; the brotli one only when the tool is there.
function(compress_twins _f)
    execute_process(COMMAND gzip -9 -n -k -f "${_f}" RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "gzip failed on ${_f}")
    endif()
    if(_brotli)
        # Quality 9: about the time gzip -9 takes on the game data, and still smaller.
        execute_process(COMMAND "${_brotli}" -q 9 -k -f "${_f}" RESULT_VARIABLE _rc)
        if(NOT _rc EQUAL 0)
            message(FATAL_ERROR "brotli failed on ${_f}")
        endif()
    endif()
endfunction()

file(GLOB_RECURSE _compressible "${_out}/*.js" "${_out}/*.wasm" "${_out}/*.data" "${_out}/*.json" "${_out}/*.ttf")
foreach(_f IN LISTS _compressible)
    compress_twins("${_f}")
endforeach()

# What the service worker keeps for offline play: every file of the build but the compressed
# twins (the browser caches what it decoded) and the music (streamed, and the game plays on
# without it).
file(GLOB_RECURSE _kept RELATIVE "${_out}" "${_out}/*")
set(_precache "")
foreach(_rel IN LISTS _kept)
    if(_rel MATCHES "\\.(gz|br)$" OR _rel MATCHES "^data/audio/")
        continue()
    endif()
    string(APPEND _precache "\n    \"${_build}/${_rel}\",")
endforeach()

# A file made from a template in web/ with the build named: written aside, then renamed in.
get_filename_component(_templates "${PAGE}" DIRECTORY)
function(from_template _source _name)
    file(READ "${_source}" _text)
    string(REPLACE "@BUILD@" "${_build}" _text "${_text}")
    string(REPLACE "@FILES@" "${_precache}\n" _text "${_text}")
    file(WRITE "${SITE}/${_name}.partial" "${_text}")
    file(RENAME "${SITE}/${_name}.partial" "${SITE}/${_name}")
endfunction()

# The new build goes live in one step: its folder appears whole, then the files that name it,
# the page last.
file(REMOVE_RECURSE "${SITE}/${_build}")
file(RENAME "${_out}" "${SITE}/${_build}")
from_template("${_templates}/manifest.json" manifest.json)
from_template("${_templates}/sw.js" sw.js)
from_template("${PAGE}" index.html)
compress_twins("${SITE}/index.html")
message(STATUS "web site: ${SITE} (${_build})")
