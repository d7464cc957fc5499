# Stages the program's files, then writes the zip (UTF-8 names) and the per-user installer.
# cmake -DEXE=… -DLICENSE=… -DREADME=… -DSTAGE=… -DZIP=… -DSETUP=… -DNSI=… -DICON=… -DVERSION=… -P Package.cmake
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY_FILE ${EXE} ${STAGE}/quarnel.exe)
# Notepad of every Windows shows CRLF lines.
file(READ ${LICENSE} licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${STAGE}/LICENSE.txt "${licence}")
file(COPY_FILE ${README} ${STAGE}/説明.txt)
execute_process(
  COMMAND python3 -c [[
import os, sys, zipfile
stage, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out + ".part", "w", zipfile.ZIP_DEFLATED) as z:
    for name in ("quarnel.exe", "LICENSE.txt", "説明.txt"):
        z.write(os.path.join(stage, name), "Quarnel/" + name)
os.replace(out + ".part", out)
]] ${STAGE} ${ZIP}
  COMMAND_ERROR_IS_FATAL ANY)
# makensis crashes without a locale (a bare login on a fresh system), and its output must not
# depend on the caller's.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 makensis -V2 -INPUTCHARSET UTF8 -DVERSION=${VERSION} -DSTAGE=${STAGE} -DOUT=${SETUP} -DICON=${ICON} ${NSI}
  COMMAND_ERROR_IS_FATAL ANY)
