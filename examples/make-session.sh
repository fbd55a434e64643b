#!/usr/bin/env bash
# Lays out a door session in a directory, as a BBS would before starting the
# door: the door program with its configuration, the screens, the drop files
# (EXITINFO.BBS made from the field values below) and empty form and netmail
# directories.
#   make-session.sh BUILD_DIR SESSION_DIR [local|remote]
set -euo pipefail
examples="$(cd "$(dirname "$0")" && pwd)"
build="$1"
session="$2"
kind="${3:-local}"

rm -rf "$session"
mkdir -p "$session/forms" "$session/netmail"
cp "$build/vorn" "$session/vorn"
cp "$examples"/*.ans "$session/"
cp "$examples/dorinfo1-$kind.def" "$session/dorinfo1.def"

# The sysop's configuration: forms and netmail beside the door, screens in
# the door's own directory, FidoNet address 2:280/1.
"$build/mkdropfiles" setup "$session/setvorn.cfg" \
  --form-dir forms --netmail-dir netmail --ansi-dir . --zone 2 --net 280 --node 1

# The caller's record as the BBS leaves it.
"$build/mkdropfiles" exitinfo "$session/exitinfo.bbs" \
  --name "Jan de Vries" --location "Utrecht" --handle "Jantje" \
  --address1 "Oudegracht 12" --address2 "3511 AB Utrecht" \
  --data-phone "030-7654321" --voice-phone "030-1234567" \
  --last-date "12-18-26" --last-time "21:05" --first-date "03-02-24" \
  --birth-date "07-14-71" --sub-date "01-01-27" \
  --flags-a "X-X-----" --flags-b "--------" --flags-c "-------X" --flags-d "--------" \
  --attribute 0x44 --attribute2 0x01 --security 100 --credit 250 --msgs-posted 17 \
  --last-read 4211 --no-calls 86 --uploads 4 --downloads 31 --uploads-k 812 --downloads-k 5230 \
  --elapsed 12 --screen-length 24 --date-format 0 --total-calls 23817 --number-pages 1 \
  --baud-rate 38400
