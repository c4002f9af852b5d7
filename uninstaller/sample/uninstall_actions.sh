#!/bin/zsh
# The sample product's removal, run by wendrake as root with four arguments: this
# script, the work list, the shared dependencies folder and the product's own file in
# it. The product sits where install.sh put it: Resources/ (this script's folder) and
# packages/<package id>/ beside it. A package that another product's dependencies file
# still lists stays. The progress goes, as percentages, to .progressfile.qlmh in the
# home folder of the user who asked for the removal.
emulate -L zsh
setopt extended_glob
set -u
worklist=$1 dependencies=$2 own=$3
product=${worklist:A:h:h}

home=$HOME
if [[ -n ${PKEXEC_UID:-} ]]; then
  home=$(getent passwd "$PKEXEC_UID" | cut -d: -f6)
fi
progress=$home/.progressfile.qlmh
print -r -- 0% > $progress

packages=(${(f)"$(sed -n 's/^PKG ID: *//p' -- $worklist)"})
needed() {
  local file
  for file in $dependencies/*.dependencies(N); do
    [[ ${file:t} == $own ]] && continue
    grep -qxF -- $1 $file && return 0
  done
  return 1
}

done_count=0
for package in $packages; do
  # A package id names a folder of packages/: nothing else is removed.
  if [[ $package != [A-Za-z0-9._-]## || $package == (.|..) ]]; then
    print -r -- "skipping the package id $package: not a plain name"
  elif needed $package; then
    print -r -- "keeping $package: another product needs it"
  else
    rm -rf -- $product/packages/$package
    print -r -- "removed $package"
  fi
  (( done_count++ ))
  print -r -- $(( done_count * 90 / ${#packages} ))% >> $progress
done
rm -f -- $dependencies/$own
print -r -- 100% >> $progress
