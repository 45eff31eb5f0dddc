# Run by cpack once it has made the .deb (CPACK_POST_BUILD_SCRIPTS). cpack
# gives the members of the package, an ar archive (debian-binary,
# control.tar.gz, data.tar.gz), the modes of the files it packs them from,
# which follow the umask of whoever runs it. binutils' ar makes the archive
# again from the same members in its deterministic mode: every member 0644,
# owned by 0, of time 0, whatever the umask.
find_program(QM_AR ar REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(members "${package}.members")
  file(REMOVE_RECURSE "${members}")
  file(MAKE_DIRECTORY "${members}")
  execute_process(COMMAND "${QM_AR}" t "${package}" OUTPUT_VARIABLE names OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" names "${names}")
  execute_process(COMMAND "${QM_AR}" x "${package}" WORKING_DIRECTORY "${members}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${package}")
  execute_process(COMMAND "${QM_AR}" rcD "${package}" ${names} WORKING_DIRECTORY "${members}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${members}")
endforeach()
