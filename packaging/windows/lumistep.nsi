; Lumistep's installer for Windows: per user (no administrator), into the user's
; own programs folder, with Start-menu entries that start in Documents\Lumistep,
; where Lumistep.ini is kept. The uninstaller removes the program and leaves the
; user's settings.
; makensis -DVERSION=0.1 -DSTAGE=<folder with the zip's files> -DOUTFILE=<setup.exe>
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

Name "Lumistep ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Lumistep"
InstallDirRegKey HKCU "Software\Lumistep" "InstallDir"
ShowInstDetails show
ShowUninstDetails show

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumistep"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${STAGE}\licences\Lumistep-LICENSE.txt"

Section "Lumistep"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The folder the entries start in: the settings file is written there.
    CreateDirectory "$DOCUMENTS\Lumistep"
    SetOutPath "$DOCUMENTS\Lumistep"
    CreateDirectory "$SMPROGRAMS\Lumistep"
    CreateShortCut "$SMPROGRAMS\Lumistep\Lumistep.lnk" "$INSTDIR\lumistep.exe"
    CreateShortCut "$SMPROGRAMS\Lumistep\Lumistep switch emulator.lnk" "$INSTDIR\lumistep-sim.exe"
    CreateShortCut "$SMPROGRAMS\Lumistep\Uninstall Lumistep.lnk" "$INSTDIR\uninstall.exe"

    WriteRegStr HKCU "Software\Lumistep" "InstallDir" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Lumistep"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\lumistep.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there: Documents\Lumistep and the Lumistep.ini in
; it are the user's and stay.
Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\Lumistep\Lumistep.lnk"
    Delete "$SMPROGRAMS\Lumistep\Lumistep switch emulator.lnk"
    Delete "$SMPROGRAMS\Lumistep\Uninstall Lumistep.lnk"
    RMDir "$SMPROGRAMS\Lumistep"
    !include "${FILELIST}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegKey HKCU "Software\Lumistep"
SectionEnd
