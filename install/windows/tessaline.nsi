; The Windows installer: the program folder with the tool, its card library, wzdtool, the
; virtual controller, Qt and the runtime; Start menu and desktop entries; design files (.wzd)
; opened by the tool; an uninstaller. makensis -DVERSION=... -DSTAGE=<installed tree> -DOUTFILE=...
Unicode true
!include "MUI2.nsh"
!include "x64.nsh"

Name "Tessaline ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tessaline"
InstallDirRegKey HKLM "Software\Vexmoor\Tessaline Setup" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "Vexmoor Tessaline ${VERSION}"

!define MUI_ICON "${STAGE}\tessaline.ico"
!define MUI_UNICON "${STAGE}\tessaline.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessaline"

Section "Tessaline"
  SetRegView 64
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Vexmoor\Tessaline Setup" "InstallDir" "$INSTDIR"

  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Tessaline"
  CreateShortcut "$SMPROGRAMS\Tessaline\异形屏连线设置.lnk" "$INSTDIR\tessaline.exe" "" "$INSTDIR\tessaline.ico"
  IfFileExists "$INSTDIR\virtual-controller.exe" 0 +2
    CreateShortcut "$SMPROGRAMS\Tessaline\虚拟控制卡练习屏.lnk" "$INSTDIR\virtual-controller.exe" \
      "--udp 127.0.0.1:9000 --random-screen 1 --camera room" "$INSTDIR\tessaline.ico"
  CreateShortcut "$SMPROGRAMS\Tessaline\使用说明.lnk" "$INSTDIR\Help.rtf"
  CreateShortcut "$SMPROGRAMS\Tessaline\卸载.lnk" "$INSTDIR\uninstall.exe"
  CreateShortcut "$DESKTOP\异形屏连线设置.lnk" "$INSTDIR\tessaline.exe" "" "$INSTDIR\tessaline.ico"

  ; Design files open in the tool.
  WriteRegStr HKLM "Software\Classes\.wzd" "" "Tessaline.Design"
  WriteRegStr HKLM "Software\Classes\Tessaline.Design" "" "异形屏连线设计文件"
  WriteRegStr HKLM "Software\Classes\Tessaline.Design\DefaultIcon" "" "$INSTDIR\tessaline.ico"
  WriteRegStr HKLM "Software\Classes\Tessaline.Design\shell\open\command" "" '"$INSTDIR\tessaline.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tessaline ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vexmoor"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tessaline.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$DESKTOP\异形屏连线设置.lnk"
  RMDir /r "$SMPROGRAMS\Tessaline"
  ; The program folder as installed; the users' settings (HKCU\Software\Vexmoor) and designs stay.
  RMDir /r "$INSTDIR"
  ReadRegStr $0 HKLM "Software\Classes\.wzd" ""
  StrCmp $0 "Tessaline.Design" 0 +2
    DeleteRegKey HKLM "Software\Classes\.wzd"
  DeleteRegKey HKLM "Software\Classes\Tessaline.Design"
  DeleteRegKey HKLM "Software\Vexmoor\Tessaline Setup"
  DeleteRegKey /ifempty HKLM "Software\Vexmoor"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
