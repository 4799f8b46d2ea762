# Run on every build (cmake -D SOURCE=... -D TEMPLATE=... -D OUT=... -P commit_stamp.cmake):
# writes the source tree's commit into OUT. configure_file leaves OUT untouched while the text
# stays the same, so an unchanged commit recompiles nothing.
find_package(Git QUIET)
set(VANTU_COMMIT "unknown")
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE _commit OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _status ERROR_QUIET)
    if(_status EQUAL 0 AND NOT _commit STREQUAL "")
        set(VANTU_COMMIT "${_commit}")
        # Changes to tracked files the commit does not hold make the build "-dirty".
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} diff --quiet HEAD --
                        RESULT_VARIABLE _dirty ERROR_QUIET)
        if(_dirty EQUAL 1)
            string(APPEND VANTU_COMMIT "-dirty")
        endif()
    endif()
endif()
configure_file(${TEMPLATE} ${OUT} @ONLY)
