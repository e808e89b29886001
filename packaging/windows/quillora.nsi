; quillora-setup.exe: installs quillora.scr into System32, where Screen Saver
; Settings looks for screensavers, offers to make it the current user's
; screensaver, and registers an uninstaller in the installed-programs list.
; /S installs silently, with both parts. The build runs, from frontends/windows:
;   makensis -DVERSION=0.1 -DVERSION_QUAD=0.1.0.0 -DSCR=.../quillora.scr
;            -DICON=.../quillora.ico -DOUTFILE=.../quillora-setup.exe quillora.nsi

Unicode true
Target amd64-unicode  ; a 64-bit installer: $SYSDIR is System32 itself, not SysWOW64
SetCompressor /SOLID lzma
RequestExecutionLevel admin  ; System32 and the machine's programs list need it

!include LogicLib.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillora"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SCREENSAVER_VALUE "SCRNSAVE.EXE"

Name "Quillora"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quillora"  ; the uninstaller's home
BrandingText "Quillora ${VERSION}"

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "Quillora"
VIAddVersionKey /LANG=1033 "FileDescription" "Quillora screensaver setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 the Quillora developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Quillora screensaver (System32\quillora.scr)" SectionProgram
  SectionIn RO
  SetOutPath "$SYSDIR"
  File "${SCR}"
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
  Delete "$SYSDIR\quillora.scr"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
