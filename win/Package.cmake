# Stages the program's files, then writes the zip (UTF-8 names) and the per-user installer.
# cmake -DEXE=… -DLICENSE=… -DREADME=… -DSTAGE=… -DZIP=… -DSETUP=… -DNSI=… -DICON=… -DVERSION=…
#       -DVERSION4=… -DNAME=… -DSTABLE_ZIP=… -P Package.cmake
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY_FILE ${EXE} ${STAGE}/quarnel.exe)
# Notepad of every Windows shows CRLF lines.
file(READ ${LICENSE} licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${STAGE}/LICENSE.txt "${licence}")
# Notepad again: configure_file writes LF lines unless told.
configure_file(${README} ${STAGE}/説明.txt @ONLY NEWLINE_STYLE CRLF)
# Sorted entries with the commit's time and fixed permissions: the same source, the same zip.
execute_process(COMMAND python3 ${STABLE_ZIP} ${ZIP} ${STAGE} Quarnel/ COMMAND_ERROR_IS_FATAL ANY)
# makensis crashes without a locale (a bare login on a fresh system), and its output must not
# depend on the caller's.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 makensis -V2 -INPUTCHARSET UTF8 -DVERSION=${VERSION}
          -DVERSION4=${VERSION4} "-DNAME=${NAME}" -DSTAGE=${STAGE} -DOUT=${SETUP} -DICON=${ICON} ${NSI}
  COMMAND_ERROR_IS_FATAL ANY)
