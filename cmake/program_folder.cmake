# Gives a target's folder what the program folder holds: the toolkit's script
# folders "tcl" and "tk" and the two images; on Windows also the toolkit's
# DLLs (SORVELLA_WIN_DLLS).
function(sorvella_program_folder target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -rf $<TARGET_FILE_DIR:${target}>/tcl $<TARGET_FILE_DIR:${target}>/tk
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${SORVELLA_TCL_LIBRARY} $<TARGET_FILE_DIR:${target}>/tcl
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${SORVELLA_TK_LIBRARY} $<TARGET_FILE_DIR:${target}>/tk
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/resources/logo.ico ${CMAKE_SOURCE_DIR}/resources/ico.png
            ${SORVELLA_WIN_DLLS} $<TARGET_FILE_DIR:${target}>/
    VERBATIM)
endfunction()
