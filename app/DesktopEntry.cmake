# Run at install time: writes the desktop entry for the program installed in
# QM_GAME_DIR_FULL, from the template QM_DESKTOP_TEMPLATE to QM_DESKTOP_ENTRY.
#
# Exec is quoted, so that a folder with blanks or other reserved characters
# starts the program; inside the quotes \ " ` $ take a backslash and a
# percent sign is doubled. Path is a plain string: quotes there would become
# part of the folder's name. Both values then escape a backslash as any
# string of a desktop entry does.

function(qm_desktop_string value result)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\n" "\\n" value "${value}")
    string(REPLACE "\t" "\\t" value "${value}")
    string(REPLACE "\r" "\\r" value "${value}")
    set(${result} "${value}" PARENT_SCOPE)
endfunction()

function(qm_exec_argument value result)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "`" "\\`" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    string(REPLACE "%" "%%" value "${value}")
    set(${result} "\"${value}\"" PARENT_SCOPE)
endfunction()

qm_exec_argument("${QM_GAME_DIR_FULL}/Setup" exec)
qm_desktop_string("${exec}" QM_SETUP_EXEC)
qm_desktop_string("${QM_GAME_DIR_FULL}" QM_SETUP_PATH)
configure_file("${QM_DESKTOP_TEMPLATE}" "${QM_DESKTOP_ENTRY}" @ONLY)
