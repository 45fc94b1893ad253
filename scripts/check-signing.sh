#!/usr/bin/env bash
# Signs the image with a throw-away key and certificate the way `make sign` does,
# and checks the result with sbverify: the signature verifies against its own
# certificate and not against another one, and the unsigned image is untouched.
# Then the host platform's image loader boots the signed image: the certificate
# table behind the image changes nothing of what it maps and registers.
#   check-signing.sh SerialConsole.efi serial-console-boot
set -euo pipefail
image=$1 boot=$2
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

new_key() {  # name
  openssl req -new -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=SerialConsole $1/" \
    -keyout "$work/$1.key" -out "$work/$1.crt" 2>/dev/null
}
new_key signer
new_key stranger

cp "$image" "$work/unsigned.efi"
"$here/sign-image.sh" "$work/signer.key" "$work/signer.crt" "$work/unsigned.efi" "$work/signed.efi"
cmp -s "$work/unsigned.efi" "$image" || { echo "FAIL: signing changed the unsigned image"; exit 1; }
sbverify --list "$work/signed.efi" | grep -qF "/CN=SerialConsole signer" ||
  { echo "FAIL: the signed image names no signer certificate"; exit 1; }
if sbverify --cert "$work/stranger.crt" "$work/signed.efi" >/dev/null 2>&1; then
  echo "FAIL: the signature verifies against a certificate that did not sign it"
  exit 1
fi
if sbverify --cert "$work/signer.crt" "$work/unsigned.efi" >/dev/null 2>&1; then
  echo "FAIL: the unsigned image verifies"
  exit 1
fi

# What the boot report says after "booted: FILE", for the unsigned and the signed file.
"$boot" --image "$work/unsigned.efi" >"$work/unsigned.report" || { echo "FAIL: the unsigned image does not boot"; exit 1; }
"$boot" --image "$work/signed.efi" >"$work/signed.report" ||
  { echo "FAIL: the signed image does not boot"; cat "$work/signed.report"; exit 1; }
grep -qx "image entry returned 0x0" "$work/signed.report" || { echo "FAIL: the signed image's entry failed"; exit 1; }
if ! diff <(sed "s#$work/signed.efi#IMAGE#" "$work/signed.report") \
          <(sed "s#$work/unsigned.efi#IMAGE#" "$work/unsigned.report"); then
  echo "FAIL: the signed image boots differently from the unsigned one"
  exit 1
fi
echo "signed image verifies against its own certificate only and boots as the unsigned one does"
