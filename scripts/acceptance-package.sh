#!/usr/bin/env bash
# The package's acceptance run, by hand on a Debian 12 machine, as root (not run by CI):
# builds the .deb from a fresh clone of this repository's current branch, installs it with
# apt-get, has two members of the group varnello start the installed program under Xvfb and
# change the same gain table in turn, checks varnello-cli --version, removes the package and
# checks that the tables are still there. Logs go to OUT (default build/acceptance).
#
#   scripts/acceptance-package.sh [OUT]
#
# It creates the users varnello-a and varnello-b when missing and leaves the machine folder and
# the group in place (as removing the package does). Needs xvfb-run and xdotool
# (scripts/install-deps.sh installs both).
set -euo pipefail

[ "$(id -u)" -eq 0 ] || { echo "run as root" >&2; exit 1; }
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$repo/build/acceptance}")
machine=/var/opt/ostmere
tables=$machine/MassSpec/Varnello
workbook=$repo/tests/import/data/gains-biff8.xls
mkdir -p "$out"
log() { printf '\n== %s\n' "$*"; }

log "fresh clone and make package"
rm -rf "$out/clone"
git clone -q --branch "$(git -C "$repo" branch --show-current)" "$repo" "$out/clone"
SECONDS=0
make -C "$out/clone" package > "$out/build.txt" 2>&1
echo "make package took $SECONDS s"
deb=$(ls "$out"/clone/varnello_*_amd64.deb)
echo "$deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

log "apt-get install"
apt-get install -y "$deb"

log "the installed files"
ls -l /usr/bin/varnello /usr/bin/varnello-cli /usr/lib/varnello/Varnello.bin
ls -ld "$machine" "$machine/MassSpec" "$tables" "$machine/MassSpec/Triton"
varnello-cli --version
varnello --version

for user in varnello-a varnello-b; do
    id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
    adduser --quiet "$user" varnello
done

# Starts the installed program as USER under Xvfb, waits for its window, shows the Gain Data
# tab, takes a picture of the screen into OUT/NAME.png and leaves through File, Exit, which
# saves the settings file and the tables (SIGTERM ends it if that fails).
run_window() {
    local user=$1 name=$2
    runuser -u "$user" -- xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
        varnello & pid=$!
        wid=$(timeout 60 xdotool search --sync --onlyvisible --name "Gain history evaluation" | head -1)
        [ -n "$wid" ] || { echo "the window did not appear" >&2; kill -TERM $pid; exit 1; }
        sleep 2
        xdotool mousemove 200 31 click 1
        sleep 2
        import -window root "$1"
        xdotool windowfocus --sync "$wid" key alt+f
        sleep 1
        xdotool key x
        for _ in $(seq 20); do kill -0 $pid 2>/dev/null || break; sleep 1; done
        kill -0 $pid 2>/dev/null && { echo "File, Exit did not end it" >&2; kill -TERM $pid; }
        wait $pid' _ "/tmp/$name.png"
    mv "/tmp/$name.png" "$out/$name.png"
}

# The workbook lies in the shared workbook folder, where the members find it.
cp "$workbook" "$machine/MassSpec/Triton/"
workbook=$machine/MassSpec/Triton/$(basename "$workbook")

log "varnello-a starts the program and leaves it: it writes the settings file"
run_window varnello-a window-a
ls -l "$machine" "$tables"

log "varnello-b adds gain rows to the gain table varnello-a saved"
runuser -u varnello-b -- varnello-cli import "$workbook" --instrument TRB --from 2 --to last \
    --merge-into "$tables/GainData.xml"
ls -l "$tables/GainData.xml"

log "varnello-a sees them and adds more"
runuser -u varnello-a -- varnello-cli dump-table "$tables/GainData.xml" | grep -c '^TRB,'
runuser -u varnello-a -- varnello-cli import "$workbook" --instrument TRA --from 2 --to last \
    --merge-into "$tables/GainData.xml"
ls -l "$tables/GainData.xml"

log "varnello-b starts the program on the tables and settings of both"
run_window varnello-b window-b
ls -l "$machine" "$tables"
grep -A4 "Form positions" "$machine/Varnello.INI" || true
runuser -u varnello-b -- varnello-cli dump-table "$tables/GainData.xml" | cut -d, -f1 | sort | uniq -c

log "remove the package"
apt-get remove -y varnello
ls -l "$tables"
test -s "$tables/GainData.xml"
echo "the tables are still there"
