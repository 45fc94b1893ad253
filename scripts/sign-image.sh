#!/usr/bin/env bash
# Signs the driver image for Secure Boot with sbsign and checks the signature with
# sbverify against the same certificate. The unsigned image is left as it is.
#   sign-image.sh KEY.pem CERT.pem IMAGE.efi SIGNED.efi
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 KEY.pem CERT.pem IMAGE.efi SIGNED.efi" >&2
  exit 2
fi
key=$1 cert=$2 image=$3 signed=$4
for f in "$key" "$cert" "$image"; do
  [ -r "$f" ] || { echo "$0: cannot read $f" >&2; exit 2; }
done
sbsign --key "$key" --cert "$cert" --output "$signed" "$image"
sbverify --cert "$cert" "$signed"
