#!/usr/bin/env bash
# Creates the machine folder and its two MassSpec folders, writable by the user who runs this,
# who is the user that starts the program. A folder under /var/opt needs sudo for that.
set -euo pipefail

dir=${1:?usage: make-machine-dirs.sh MACHINE_DIR}
folders=("$dir" "$dir/MassSpec" "$dir/MassSpec/Varnello" "$dir/MassSpec/Triton")

writable() {
  for f in "${folders[@]}"; do
    [ -d "$f" ] && [ -w "$f" ] || return 1
  done
  # The files the program replaces must be writable too.
  [ -z "$(find "${folders[@]}" -maxdepth 1 -type f ! -writable -print -quit 2>/dev/null)" ]
}

mkdir -p "${folders[@]}" 2>/dev/null || true
if writable; then
  exit 0
fi

user=$(id -un)
group=$(id -gn)
echo "Making $dir writable for $user (with sudo)"
sudo mkdir -p "${folders[@]}"
sudo chown "$user:$group" "${folders[@]}"
sudo find "${folders[@]}" -maxdepth 1 -type f -exec chown "$user:$group" {} +
writable || { echo "$dir is still not writable for $user" >&2; exit 1; }
