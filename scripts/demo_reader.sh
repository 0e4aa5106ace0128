#!/usr/bin/env bash
# Reads the demo's packet in the MultiMail offline reader and brings the
# reply back for the door:
#   scripts/demo_reader.sh DEMO_DIR
# takes the newest packet from DEMO_DIR/DOWNLOAD (made by D in the demo),
# opens it in mm with a MultiMail home of its own under DEMO_DIR/READER,
# and, when you leave mm after writing replies (R on a message: mm saves
# the reply packet as soon as the letter is written, without asking),
# copies the reply packet mm made (owldemo.rep for QWK, owldemo.new for
# Blue Wave) into DEMO_DIR/UPLOAD, where the door's U takes it in a local
# session.
set -euo pipefail
bbs=${1:?usage: scripts/demo_reader.sh DEMO_DIR}
bbs=$(cd "$bbs" && pwd)
command -v mm >/dev/null || { echo "mm (multimail) is not installed: scripts/setup.sh installs it" >&2; exit 1; }
packet=$(ls -t "$bbs"/DOWNLOAD/* 2>/dev/null | head -n 1 || true)
[ -n "$packet" ] || { echo "No packet in $bbs/DOWNLOAD yet: run the demo and press D, ENTER, ENTER" >&2; exit 1; }
home=$bbs/READER
mkdir -p "$home"
if [ ! -f "$home/.mmailrc" ]; then
  # mm writes its configuration on the first run; the reader's name is the
  # sample caller's, so replies come back as that caller's.
  echo n | HOME=$home mm -h >/dev/null 2>&1 || true
  sed -i 's/^UserName:.*/UserName: Robin Hale/' "$home/.mmailrc"
fi
mkdir -p "$home/mmail/down" "$home/mmail/up"
cp "$packet" "$home/mmail/down/"
HOME=$home mm "$home/mmail/down/$(basename "$packet")"
reply=$(ls -t "$home"/mmail/up/* 2>/dev/null | head -n 1 || true)
if [ -z "$reply" ]; then
  echo "No reply packet was made (answer a message with R and write the text; mm saves the packet then)." >&2
  exit 0
fi
cp "$reply" "$bbs/UPLOAD/"
echo "Reply packet $(basename "$reply") is in $bbs/UPLOAD: in the demo press U to post it." >&2
