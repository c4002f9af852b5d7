#!/usr/bin/env bash
# Installs the sample product that wendrake removes into DEST (made when missing):
#   DEST/Resources/            its uninstaller.conf, work list and removal script
#   DEST/packages/<id>/        the files of each of its packages
#   DEST/system/Quelmarsh/dependencies/
#                              the shared dependencies folder: the product's own file,
#                              and that of another product that needs one of its packages
# wendrake finds that folder through QUELMARSH_SYSTEM_DATA=DEST/system.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: install.sh DEST" >&2
  exit 1
fi
sample=$(cd "$(dirname "$0")" && pwd)
dest=$(realpath -m "$1")

mkdir -p "$dest/Resources" "$dest/system/Quelmarsh/dependencies"
cp "$sample/uninstaller.conf" "$sample/samplesynth.worklist" "$sample/uninstall_actions.sh" "$dest/Resources/"
for package in com.quelmarsh.samplesynth.app com.quelmarsh.samplesynth.presets com.quelmarsh.shared.sounds; do
  mkdir -p "$dest/packages/$package"
  echo "a file of $package" > "$dest/packages/$package/content.txt"
done
printf '%s\n' com.quelmarsh.samplesynth.app com.quelmarsh.samplesynth.presets com.quelmarsh.shared.sounds \
  > "$dest/system/Quelmarsh/dependencies/SampleSynth.dependencies"
printf '%s\n' com.quelmarsh.drumkit.app com.quelmarsh.shared.sounds \
  > "$dest/system/Quelmarsh/dependencies/Drum Kit.dependencies"
echo "$dest"
