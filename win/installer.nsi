; The per-user installer: no administrator rights, into the user's own programs folder, with an
; uninstall entry under HKCU.
;   makensis -DVERSION=… -DVERSION4=<a.b.c.d> -DNAME=<the name Windows shows> -DSTAGE=<folder with the files>
;            -DOUT=<setup.exe> -DICON=<quarnel.ico>
Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
; The staged files' times are the build's: the installed files take the install's instead.
SetDateSave off

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quarnel"
!define RUNNING "${NAME} が起動しています。$\r$\n終了してから「再試行」を押してください。"
!define NOT_REMOVED "${NAME} を削除できませんでした。$\r$\n終了してから、もう一度削除してください。"

Name "${NAME}"
BrandingText "${NAME} ${VERSION}"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Programs\Quarnel"
; A new version goes where the last one is, and finds it running there.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE AskToClose
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\quarnel.exe"
!insertmacro MUI_PAGE_FINISH
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE un.AskToClose
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "Japanese"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductName" "${NAME}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileDescription" "${NAME} セットアップ"
VIAddVersionKey /LANG=${LANG_JAPANESE} "CompanyName" "Quarnel"
VIAddVersionKey /LANG=${LANG_JAPANESE} "LegalCopyright" "GNU General Public License v3"
VIAddVersionKey /LANG=${LANG_JAPANESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_JAPANESE} "OriginalFilename" "quarnel-${VERSION}-setup.exe"

; Windows refuses to open a running program's file for writing: then Quarnel is running from
; $INSTDIR, and nothing may be written or removed until it is closed. Leaves the error flag set
; when it still runs after the user gave up (a silent run gives up at once).
!macro ASK_TO_CLOSE UN
Function ${UN}IsClosed
  ClearErrors
  IfFileExists "$INSTDIR\quarnel.exe" 0 closed
  again:
  ClearErrors
  FileOpen $0 "$INSTDIR\quarnel.exe" a
  IfErrors 0 open
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${RUNNING}" /SD IDCANCEL IDRETRY again
  SetErrors
  Return
  open:
  FileClose $0
  closed:
FunctionEnd

; Before the files' page: the user stays on this page until Quarnel is closed or he cancels.
Function ${UN}AskToClose
  Call ${UN}IsClosed
  IfErrors 0 +2
  Abort
FunctionEnd
!macroend
!insertmacro ASK_TO_CLOSE ""
!insertmacro ASK_TO_CLOSE "un."

Section "Quarnel"
  SetShellVarContext current
  ; A silent run has had no page to ask on: it asks here, and a refusal changes nothing.
  Call IsClosed
  IfErrors 0 +3
  SetErrorLevel 2
  Abort
  SetOutPath "$INSTDIR"
  File "${STAGE}\quarnel.exe"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\説明.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; 0.94's installer named the shortcut after the program alone.
  Delete "$SMPROGRAMS\Quarnel.lnk"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\quarnel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Quarnel"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quarnel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.IsClosed
  IfErrors 0 +3
  SetErrorLevel 2
  Abort
  ; The program first: should it still be held, nothing else is gone yet.
  ClearErrors
  Delete "$INSTDIR\quarnel.exe"
  IfErrors 0 +4
  MessageBox MB_OK|MB_ICONEXCLAMATION "${NOT_REMOVED}" /SD IDOK
  SetErrorLevel 2
  Abort
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\説明.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
