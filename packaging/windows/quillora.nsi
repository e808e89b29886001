; quillora-setup.exe: installs quillora.scr into System32, where Screen Saver
; Settings looks for screensavers, offers to make it the current user's
; screensaver, and registers an uninstaller in the installed-programs list.
; Its pages: the licence, the two parts, the copying, and a finish page that
; offers to open Screen Saver Settings; the uninstaller's: what it removes,
; the removing and a finish page. /S installs silently, with both parts.
; The build runs, from frontends/windows:
;   makensis -DVERSION=0.1 -DVERSION_QUAD=0.1.0.0 -DSCR=.../quillora.scr
;            -DICON=.../quillora.ico -DBITMAP=.../setup-finish.bmp
;            -DPENDING=.../quillora-pending.exe -DLICENSE=.../LICENSE.txt
;            -DOUTFILE=.../quillora-setup.exe quillora.nsi
; LICENSE.txt is the build's copy of LICENSE with Windows' line ends; the
; bitmap, the finish pages' picture, is cut from a picture of the show;
; quillora-pending.exe (frontends/windows) takes files out of what Windows
; renames or deletes when it restarts.

Unicode true
Target amd64-unicode  ; a 64-bit installer: $SYSDIR is System32 itself, not SysWOW64
SetCompressor /SOLID lzma
RequestExecutionLevel admin  ; System32 and the machine's programs list need it
ManifestDPIAware true  ; sharp pages on a scaled display, not a stretched bitmap

!include LogicLib.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillora"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SCREENSAVER_VALUE "SCRNSAVE.EXE"
!define SAVER "$SYSDIR\quillora.scr"
!define REBOOT_REQUIRED 3010  ; Windows' ERROR_SUCCESS_REBOOT_REQUIRED, as installers report it

Var FinishText  ; the finish page's words: done, or waiting for the restart

Name "Quillora"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quillora"  ; the uninstaller's home
BrandingText "Quillora ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "Quillora"
VIAddVersionKey /LANG=1033 "CompanyName" "The Quillora developers"
VIAddVersionKey /LANG=1033 "FileDescription" "Quillora screensaver setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 the Quillora developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${BITMAP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${BITMAP}"
; NSIS writes each page's caption after the title, and MUI's pages have one
; of a single space: every page's show function sets the title whole
; ("Quillora Setup", "Quillora Uninstall").
!define MUI_PAGE_CUSTOMFUNCTION_SHOW WholeTitle
; The MIT licence grants and asks nothing to be agreed to: the page shows it
; (LicenseData, through MUI) and goes on with Next.
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Quillora is free software under the MIT licence above: you may use, copy and share it."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_PAGE_CUSTOMFUNCTION_SHOW WholeTitle
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_SHOW WholeTitle
!insertmacro MUI_PAGE_INSTFILES
; Ticked: the next step is choosing the screensaver, its wait and a preview.
; A screensaver is no reason to restart Windows: where the old file is held
; and the new one waits for the restart, the page says so and still offers
; the settings (NOREBOOTSUPPORT: never MUI's "Reboot now", ticked by default).
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_RUN "$SYSDIR\control.exe"
!define MUI_FINISHPAGE_RUN_PARAMETERS "desk.cpl,,@screensaver"
!define MUI_FINISHPAGE_RUN_TEXT "Open Screen Saver Settings"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW WholeTitle
!insertmacro MUI_PAGE_FINISH
; The uninstaller's own folder is not where the screensaver is: both named.
!define MUI_UNCONFIRMPAGE_TEXT_TOP "Quillora's screensaver, quillora.scr, will be removed from $SYSDIR, and this uninstaller from the folder below. Click Uninstall to start."
!define MUI_UNCONFIRMPAGE_TEXT_LOCATION "Folder:"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.WholeTitle
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.WholeTitle
!insertmacro MUI_UNPAGE_INSTFILES
; Its end is a page like the installer's, which the copying goes on to by
; itself: a copying page left open at its end would take back the title
; ("Quillora Uninstall" and the end's caption, a space).
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.WholeTitle
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

; A quillora.scr that runs (the screensaver, a preview in Screen Saver
; Settings, a test) can be neither replaced nor deleted, so every running one
; is ended first: installing or removing the screensaver is the user asking
; for the old one to stop, and a screensaver holds nothing of theirs that
; ending it could lose. /F, because a preview has no top-level window that
; could be asked to close. Then System32's file is deleted, waiting up to 5 s
; for the ended programs to let go of it. What else may hold it (a virus
; scanner, Explorer reading its icon) is left to the callers: they replace or
; remove it when Windows restarts, and say so.
!macro QUILLORA_REMOVE_SAVER UN
Function ${UN}RemoveSaver
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM quillora.scr'
  Pop $9  ; 128 when none was running: nothing to do either way
  StrCpy $9 0
  ${Do}
    Delete "${SAVER}"
    ${IfNot} ${FileExists} "${SAVER}"
    ${OrIf} $9 >= 50
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $9 $9 + 1
  ${Loop}
FunctionEnd
!macroend
!insertmacro QUILLORA_REMOVE_SAVER ""
!insertmacro QUILLORA_REMOVE_SAVER "un."

; What an earlier install or uninstall left to the restart (a new
; quillora.scr waiting as quillora.scr.new, or the old one's deletion)
; would undo this one: whichever ran last decides what the restart leaves,
; so each first takes both files out of Windows' list (quillora-pending.exe)
; before it leaves anything of its own there. $0: its status, 0 when done.
!macro QUILLORA_FORGET_PENDING UN
Function ${UN}ForgetPending
  InitPluginsDir
  File "/oname=$PLUGINSDIR\quillora-pending.exe" "${PENDING}"
  nsExec::ExecToLog '"$PLUGINSDIR\quillora-pending.exe" "${SAVER}" "${SAVER}.new"'
  Pop $0
FunctionEnd
!macroend
!insertmacro QUILLORA_FORGET_PENDING ""
!insertmacro QUILLORA_FORGET_PENDING "un."

Function WholeTitle
  SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:$(^SetupCaption)"
FunctionEnd
Function un.WholeTitle
  SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:$(^UninstallCaption)"
FunctionEnd

Section "Quillora screensaver (System32\quillora.scr)" SectionProgram
  SectionIn RO
  StrCpy $FinishText "Quillora ${VERSION} is installed: Screen Saver Settings lists it as Quillora.$\r$\n$\r$\nClick Finish to close Setup."
  Call RemoveSaver
  Call ForgetPending
  ${If} $0 != 0
    Abort "Windows would still change ${SAVER} when it restarts (quillora-pending.exe: status $0)."
  ${EndIf}
  SetOutPath "$SYSDIR"
  ; Written beside it and renamed: where the old file is still held, the
  ; rename waits for Windows to restart. (NSIS's own line for that names
  ; both paths, longer than the page's status line: the list keeps it.)
  File "/oname=quillora.scr.new" "${SCR}"
  SetDetailsPrint listonly
  Rename /REBOOTOK "${SAVER}.new" "${SAVER}"
  SetDetailsPrint both
  ${If} ${RebootFlag}
    SetErrorLevel ${REBOOT_REQUIRED}
    DetailPrint "quillora.scr is in use: the new one waits for the restart."
    StrCpy $FinishText "Quillora ${VERSION} is installed, but another program still holds the quillora.scr it replaces: the new one takes its place when Windows next restarts.$\r$\n$\r$\nClick Finish to close Setup."
  ${EndIf}
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quillora screensaver"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Quillora developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$SYSDIR\quillora.scr"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize ${SectionProgram} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0  ; KB
SectionEnd

; The per-user choice of screensaver; the wait and whether it runs at all
; stay as Screen Saver Settings has them.
Section "Make Quillora my screensaver" SectionCurrent
  WriteRegStr HKCU "${DESKTOP_KEY}" "${SCREENSAVER_VALUE}" "$SYSDIR\quillora.scr"
SectionEnd

Section "Uninstall"
  StrCpy $FinishText "Quillora is removed: quillora.scr from $SYSDIR, and this uninstaller with its folder.$\r$\n$\r$\nClick Finish to close this window."
  ; The choice of screensaver goes only while it still names this file (by
  ; its long or its short name): another screensaver chosen since stays.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "${SCREENSAVER_VALUE}"
  GetFullPathName /SHORT $1 "$SYSDIR\quillora.scr"
  ${If} $0 != ""
    ${If} $0 == "$SYSDIR\quillora.scr"  ; NSIS compares without regard to case
    ${OrIf} $0 == $1
      DeleteRegValue HKCU "${DESKTOP_KEY}" "${SCREENSAVER_VALUE}"
    ${EndIf}
  ${EndIf}
  Call un.RemoveSaver
  ; An upgrade still waiting for the restart: its file, and its rename.
  Delete "${SAVER}.new"
  Call un.ForgetPending
  ${If} $0 != 0
    DetailPrint "Windows' list of changes at the restart could not be read or rewritten (quillora-pending.exe: status $0)."
  ${EndIf}
  ${If} ${FileExists} "${SAVER}"
    Delete /REBOOTOK "${SAVER}"
    SetErrorLevel ${REBOOT_REQUIRED}
    DetailPrint "quillora.scr is in use: it goes at the restart."
    StrCpy $FinishText "Quillora is removed, but another program still holds its quillora.scr in $SYSDIR: the file goes when Windows next restarts.$\r$\n$\r$\nClick Finish to close this window."
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The user's own setting, where one was made (ShowFrameRate, INSTALL.txt).
  DeleteRegKey HKCU "Software\Quillora"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
