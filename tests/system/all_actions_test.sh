#!/usr/bin/env bash
# The real executable with a script that uses every kind of action, in a
# prefix of its own: a silent install, then the uninstall through the
# installed uninstaller, each followed by a look at what the system holds.
# The trusted-zone and task-scheduler classes are served by the test
# stand-ins (the test system lacks their mapping and completion calls).
#   all_actions_test.sh INSTALLER PACKAGE_FOLDER STAND_IN_COM SLEEPER CERT_HELPER
set -u
installer=$1 package=$2 standin=$3 sleeper=$4 helper=$5
bound="$(dirname "$package")/bound"
source "$(dirname "$0")/system_test_lib.sh" all-actions

export WINEPREFIX="$work/prefix"
wine_new_prefix "$WINEPREFIX" >/dev/null
wine_keep_server
product_code='{A11AC710-5E4F-4A3B-9C8D-14ACT10N5000}'
uninstall_key="HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code"
settings_key='HKLM\Software\TqSample\AllActions'
component_key='HKCR\CLSID\{6A1F0C52-3E4B-4D6A-9B0E-5C7D2F18A934}'
site='https://*.tq-all-actions.invalid'
install_dir="$WINEPREFIX/drive_c/Program Files (x86)/TqSample/AllActions"
programs=$(find "$WINEPREFIX/drive_c/ProgramData" -maxdepth 4 -type d -path '*Start Menu/Programs' | head -1)
task_saved() { find "$WINEPREFIX/drive_c/windows" -maxdepth 2 -iname TqAllActions.job | grep -q .; }
temp_dir=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -iname temp | head -1)
roaming=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -path '*AppData/Roaming' | head -1)
winpath() { echo "Z:${1//\//\\}"; }
q() { wine reg query "$@" /reg:32 2>/dev/null; }

# The stand-ins under the real class ids, in the 32-bit view the installer reads.
for clsid in '{7B8A2D94-0AC9-11D1-896C-00C04FB6BFC4}' '{7B8A2D95-0AC9-11D1-896C-00C04FB6BFC4}' \
             '{148BD52A-A2AB-11CE-B11F-00AA00530503}'; do
  wine reg add "HKCR\\CLSID\\$clsid\\InprocServer32" /ve /d "$(winpath "$standin")" /f /reg:32 >/dev/null 2>&1
done
# A Firefox profile with a real certificate database.
profile="$roaming/Mozilla/Firefox/Profiles/tq.default"
mkdir -p "$profile"
printf '[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/tq.default\r\n' >"$roaming/Mozilla/Firefox/profiles.ini"
certutil -N --empty-password -d "sql:$profile" >/dev/null 2>&1
# A program the install ends, and one that holds a listed module.
cp "$sleeper" "$work/tqvictim.exe"
cp "$sleeper" "$work/tqbrowser.exe"
wine "$work/tqvictim.exe" </dev/null >/dev/null 2>&1 &
wine "$work/tqbrowser.exe" </dev/null >/dev/null 2>&1 &
sleep 3
# Looked for by their paths in this run's folder: other runs may have programs of the same names.
running() { ps -eo args | grep -v grep | grep -qiF "$work/$1"; }
check "the programs to be ended run" sh -c "$(declare -f running); work='$work'; running tqvictim.exe && running tqbrowser.exe"

echo "== silent install"
cp "$installer" "$work/TqSetupAllActions.exe"
check "the silent install succeeds" sh -c "wine '$work/TqSetupAllActions.exe' /S </dev/null >/dev/null 2>&1"
check "KillProcess and the blocking-program step ended their programs" \
  sh -c "$(declare -f running); work='$work'; ! running tqvictim.exe && ! running tqbrowser.exe"
check "File copied and registered the COM server" sh -c \
  "[ -f '$install_dir/tq_test_com_server.dll' ] && wine reg query '$component_key\\InprocServer32' /reg:32 2>/dev/null | grep -qi tq_test_com_server"
check "File copied the folder tree" sh -c "[ -f '$install_dir/Res/one.txt' ] && [ -f '$install_dir/Res/Sub/two.txt' ]"
check "File copied the installer as the uninstaller" sh -c "[ -f '$install_dir/Uninstall.exe' ]"
check "AddRegister wrote the Uninstall values" sh -c "wine reg query '$uninstall_key' /v DisplayVersion /reg:32 2>/dev/null | grep -q 1.0.0.1"
check "RunRegFile imported the registry file" sh -c \
  "wine reg query '$settings_key\\Imported' /v FromRegFile /reg:32 2>/dev/null | grep -q imported"
check "CreateShortcut wrote the shortcut" sh -c "[ -f '$programs/TQ All Actions/TQ All Actions.lnk' ]"
check "StartProcess ran its program and waited" sh -c "grep -q started '$install_dir/started.txt'"
check "AddTrustedSite mapped the pattern into zone 2" sh -c \
  "wine reg query 'HKCU\\Software\\TqStandIns\\ZoneMap' /v '$site' 2>/dev/null | grep -q 0x2"
check "RegCertFile added the certificate to the machine's ROOT" \
  wine "$helper" has "$(winpath "$package/PackageFiles/Certs/machine-root.cer")" ROOT machine
check "SetAppTaskScheduler saved the task" task_saved
check "the last AddRegister ran" sh -c "wine reg query '$settings_key' /v Done /reg:32 2>/dev/null | grep -q 0x1"
check "the install code is recorded" sh -c "wine reg query '$uninstall_key' /v InstallCode /reg:32 2>/dev/null | grep -q 'REG_SZ *0'"
check "the trusted zone's ActiveX actions are allowed" sh -c \
  "wine reg query 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\2' /v 1201 2>/dev/null | grep -q 0x0"
check "the Firefox profile holds the root certificate" sh -c \
  "certutil -L -d 'sql:$profile' 2>/dev/null | grep -q 'VAVIDOZUZ_EVURUVEVA *CT,C,C'"
check "the package folder is gone" sh -c "! ls '$temp_dir' | grep -qi '^TqKeyPackage_'"

echo "== uninstall through the installed uninstaller"
bind() { wine "$helper" bind "$(winpath "$bound/$1")" MY "$2" >/dev/null 2>&1; }
has() { wine "$helper" has "$(winpath "$bound/$1")" MY user >/dev/null 2>&1; }
bind rsa-other.cer "TQ Other Provider"
bind sm2-other.cer "TQ Other Provider"
bind rsa-product.cer "TQ System Test CSP"
bind rsa-third.cer "TQ Third Provider"
all_bound() { has rsa-other.cer && has sm2-other.cer && has rsa-product.cer && has rsa-third.cer; }
check "the certificates are bound before the uninstall" all_bound
wine "$install_dir/Uninstall.exe" /S </dev/null >/dev/null 2>&1
for i in $(seq 120); do
  # The copy lives in a folder of its own, which goes after it.
  if ! ls "$temp_dir" 2>/dev/null | grep -qi '^Uninstallation_' && [ ! -e "$install_dir" ]; then break; fi
  sleep 1
done
sleep 2
check "the uninstall removed the install folder" test ! -e "$install_dir"
check "DelRegister removed the product's keys" sh -c "! wine reg query '$uninstall_key' /reg:32 >/dev/null 2>&1 && ! wine reg query '$settings_key' /reg:32 >/dev/null 2>&1"
check "DelRegister removed the COM class" sh -c "! wine reg query '$component_key' /reg:32 >/dev/null 2>&1"
check "DelDir removed the shortcut folder" test ! -e "$programs/TQ All Actions"
check "DelTrustedSite unmapped the pattern" sh -c \
  "! wine reg query 'HKCU\\Software\\TqStandIns\\ZoneMap' /v '$site' >/dev/null 2>&1"
check "SetAppTaskScheduler deleted the task" sh -c "! find '$WINEPREFIX/drive_c/windows' -maxdepth 2 -iname TqAllActions.job | grep -q ."
gone() { ! has "$1"; }
check "UnRegCert removed the other provider's RSA certificate" gone rsa-other.cer
check "UnRegCert left the other provider's SM2 certificate" has sm2-other.cer
check "the product's provider certificates were removed" gone rsa-product.cer
check "a third provider's certificate stays" has rsa-third.cer
check "the uninstaller copy deleted itself" sh -c "! ls '$temp_dir' | grep -qi '^Uninstallation_'"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
