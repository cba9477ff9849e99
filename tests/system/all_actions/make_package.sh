#!/usr/bin/env bash
# Lays out the all-actions package folder and packs it.
#   make_package.sh FOLDER PACKAGE_FILE COM_SERVER CERTUTIL_STAND_IN
set -euo pipefail
folder=$1 package=$2 com=$3 certutil=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$folder"
files="$folder/PackageFiles"
mkdir -p "$files/Bin" "$files/Res/Sub" "$files/Certs" "$files/CertToReg" "$(dirname "$package")"
cp "$here/SetupScript.xml" "$files/SetupScript.xml"
cp "$here/settings.reg" "$files/Bin/settings.reg"
cp "$com" "$files/Bin/tq_test_com_server.dll"
printf 'first resource\n' >"$files/Res/one.txt"
printf 'second resource\n' >"$files/Res/Sub/two.txt"
cp "$certutil" "$files/CertToReg/certutil.exe"
cert() { # subject, key type, DER output
  openssl req -x509 -newkey "$2" -nodes -keyout /dev/null -subj "/CN=$1" -days 3650 -outform DER -out "$3" 2>/dev/null
}
cert "TQ All Actions Machine Root" rsa:2048 "$files/Certs/machine-root.cer"
cert "TQ All Actions Firefox Root" rsa:2048 "$files/CertToReg/TqRootCA.cer"
# Certificates the test binds to key providers before the uninstall; not packed.
bound="$(dirname "$folder")/bound"
rm -rf "$bound"
mkdir -p "$bound"
cert "TQ Bound RSA Other" rsa:1024 "$bound/rsa-other.cer"
cert "TQ Bound RSA Product" rsa:1024 "$bound/rsa-product.cer"
cert "TQ Bound RSA Third" rsa:1024 "$bound/rsa-third.cer"
openssl genpkey -algorithm SM2 -out "$bound/sm2.key" 2>/dev/null
openssl req -x509 -key "$bound/sm2.key" -subj "/CN=TQ Bound SM2 Other" -days 3650 -sm3 -outform DER \
  -out "$bound/sm2-other.cer" 2>/dev/null
rm -f "$bound/sm2.key"
python3 "$here/../../../tools/package/pack_package.py" "$folder" "$package"
