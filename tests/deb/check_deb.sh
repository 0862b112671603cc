#!/usr/bin/env bash
# Builds the package with `make deb`, its tests included, lints it, and
# installs, reinstalls, removes and purges it in a temporary root, checking
# what each step leaves.
# Usage: check_deb.sh SOURCE_DIR. Exits 77 (skipped) without root or tools.
set -euo pipefail
src=$1

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "needs root: the record directory is given to the service's account"
for tool in make dpkg-buildpackage dh lintian fakeroot; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/install-deps installs it)"
done
(cd "$src" && dpkg-checkbuilddeps >/dev/null 2>&1) ||
    skip "build dependencies are missing (scripts/install-deps installs them)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- Build as README says, the package's own test run included. ----------
echo "Building the package, its tests included"
DEB_BUILD_OPTIONS="parallel=$(nproc)" make -C "$src" --no-print-directory \
    deb DEB_DIR="$work/out" >"$work/build.log" 2>&1 ||
    { tail -n 60 "$work/build.log" >&2; fail "make deb failed"; }
debs=("$work"/out/quorvella_*_"$(dpkg --print-architecture)".deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, found: ${debs[*]}"
deb=${debs[0]}

# --- Lint: no error nor warning; each informational tag explained. --------
echo "Linting $(basename "$deb")"
lintian --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings"; }
while read -r _ _ tag _; do
    grep -qw -- "$tag" "$src/debian/README.source" ||
        fail "lintian tag $tag is not explained in debian/README.source"
done < <(grep '^I: ' "$work/lintian.log" || true)

# --- Run-time dependencies: libraries and data only, nothing to build with.
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g' | sed '/^$/d')
for wanted in libqt6widgets6 libqt6multimedia6 qt6-translations-l10n fonts-liberation2; do
    grep -qx "$wanted" <<<"$depends" || fail "the package does not depend on $wanted"
done
# The service's account is made by systemd-sysusers.
grep -qx systemd-sysusers <<<"$depends" || fail "the package does not depend on systemd-sysusers"
for dep in $depends; do
    case $dep in
        *-dev | debhelper* | cmake | ninja-build | build-essential | dpkg-dev)
            fail "run-time dependency on the build tool $dep" ;;
    esac
done
! dpkg-deb -c "$deb" | grep -q ' \./var/' || fail "the package ships files in /var"
# Nothing setuid or setgid: the service is what holds the record.
privileged=$(dpkg-deb -c "$deb" | awk '$1 ~ /[sS]/' || true)
[ -z "$privileged" ] || fail "setuid or setgid files in the package: $privileged"
# Qt Multimedia plays through PulseAudio only; LXDE installs no sound server.
[ "$(dpkg-deb -f "$deb" Recommends)" = "pipewire-pulse | pulseaudio" ] ||
    fail "the package does not recommend a PulseAudio server: $(dpkg-deb -f "$deb" Recommends)"

# --- A temporary root with its own dpkg database. Scripts run outside it, with
# DPKG_ROOT set; the dependencies are this machine's, so not checked there.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc"
touch "$root/var/lib/dpkg/status"
run_dpkg() {
    dpkg --root="$root" --force-script-chrootless --force-depends \
         --log=/dev/null "$@" >>"$work/dpkg.log" 2>&1 ||
        { cat "$work/dpkg.log" >&2; fail "dpkg $* failed"; }
}
record_dir=$root/var/games/quorvella
# Owners by number: the temporary root's accounts are not this machine's.
record_state() { stat -c '%u:%g %a' "$record_dir"; }
account() { awk -F: -v name="$2" '$1 == name { print $3 }' "$root/etc/$1"; }
service_state() { echo "$(account passwd quorvella):$(account group quorvella) 755"; }

echo "Installing"
run_dpkg --install "$deb"
program=$root/usr/lib/quorvella/quorvella
[ -x "$program" ] || fail "no program in /usr/lib/quorvella"
[ "$(readlink -f "$root/usr/games/quorvella")" = "$program" ] ||
    fail "/usr/games/quorvella does not lead to the program"
for sound in Esatto.wav no.wav; do
    cmp -s "$root/usr/lib/quorvella/suoni/$sound" "$src/assets/suoni/$sound" ||
        fail "sound $sound is not beside the program"
done
for file in usr/share/applications/org.quorvella.Quorvella.desktop \
            usr/share/applications/org.quorvella.Quorvella.Progressi.desktop \
            usr/share/metainfo/org.quorvella.Quorvella.metainfo.xml \
            usr/share/icons/hicolor/48x48/apps/org.quorvella.Quorvella.png \
            usr/share/icons/hicolor/scalable/apps/org.quorvella.Quorvella.svg \
            usr/share/man/man6/quorvella.6.gz \
            usr/share/doc/quorvella/copyright \
            usr/share/doc/quorvella/README.md.gz \
            usr/share/doc/quorvella/README.Debian.gz \
            usr/share/doc/quorvella/examples/condivisa.conf; do
    [ -f "$root/$file" ] || fail "missing /$file"
done
# What an administrator must know of the shared record and of a lab's.
readme=$(zcat "$root/usr/share/doc/quorvella/README.Debian.gz")
for words in /var/games/quorvella quorvella-referee 'no group to join' 'gpasswd -d' \
             'journalctl -u quorvella-referee.service' 'storia-*' /etc/quorvella/condivisa.conf \
             /etc/sysusers.d/quorvella.conf root_squash nfsvers=4.2,hard 'force user = quorvella' \
             uid=quorvella,gid=quorvella ReadWritePaths=-; do
    grep -qF -- "$words" <<<"$readme" ||
        fail "README.Debian does not say: $words"
done
# The setting would turn the lab on: only its example is shipped.
[ ! -e "$root/etc/quorvella/condivisa.conf" ] || fail "the package installs the lab's setting"
# The service's system account, made by sysusers, and its directory.
passwd_line=$(grep '^quorvella:' "$root/etc/passwd" || true)
IFS=: read -r _ _ uid _ _ home shell <<<"$passwd_line"
[ -n "$passwd_line" ] && [ "$uid" -gt 0 ] && [ "$uid" -lt 1000 ] && [ "$home" = /var/games/quorvella ] &&
    [ "$shell" = /usr/sbin/nologin ] || fail "no system account quorvella as designed: $passwd_line"
[ -n "$(account group quorvella)" ] || fail "no group quorvella"
[ "$(record_state)" = "$(service_state)" ] ||
    fail "record directory is $(record_state), not quorvella's $(service_state)"
referee=$root/usr/lib/quorvella/quorvella-referee
[ "$(stat -c '%u:%g %a' "$referee")" = "0:0 755" ] ||
    fail "the referee's service is $(stat -c '%u:%g %a' "$referee"), not root's 0755"
[ ! -e "$root/usr/lib/quorvella/quorvella-record" ] || fail "the record helper is still installed"
# The units where systemd finds them, the socket enabled as systemd would
# be told to, on the socket the game reaches, for the service's user.
units=$root/lib/systemd/system
grep -qx 'ListenStream=/run/quorvella/referee.socket' "$units/quorvella-referee.socket" &&
    grep -qx 'SocketMode=0666' "$units/quorvella-referee.socket" || fail "the socket unit is not as designed"
grep -qx 'ExecStart=/usr/lib/quorvella/quorvella-referee' "$units/quorvella-referee.service" &&
    grep -qx 'User=quorvella' "$units/quorvella-referee.service" &&
    grep -qx 'ReadWritePaths=/var/games/quorvella' "$units/quorvella-referee.service" ||
    fail "the service unit is not as designed"
[ -L "$root/etc/systemd/system/sockets.target.wants/quorvella-referee.socket" ] ||
    fail "the socket is not enabled"

# The installed game starts and waits for the player's name, until stopped.
echo "Starting the installed game"
mkdir -p "$work/home" "$work/record"
status=0
env QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_STATE_HOME="$work/home/state" \
    QUORVELLA_RECORD_DIR="$work/record" \
    timeout -k 5 5 "$root/usr/games/quorvella" >"$work/run.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$work/run.log" >&2; fail "the game ended by itself with status $status"; }

# A record and an administrator's choice of mode survive a reinstall.
echo 42 >"$record_dir/tavrec6.txt"
chmod 0750 "$record_dir"
chosen=$(record_state)
echo "Reinstalling"
run_dpkg --install "$deb"
[ "$(record_state)" = "$chosen" ] || fail "reinstall changed the record directory to $(record_state)"
[ "$(cat "$record_dir/tavrec6.txt")" = 42 ] || fail "reinstall changed the record"

echo "Removing"
run_dpkg --remove quorvella
# The accounts stay (the service's too, as sysusers' accounts do), and so do
# the files dpkg and systemd keep their state in.
left() {
    (cd "$root" && find . -mindepth 1 ! -path './var/lib' ! -path './var/lib/dpkg' ! -path './var/lib/dpkg/*' \
                          ! -path ./etc ! -path './etc/*' ! -path ./var/lib/systemd ! -path './var/lib/systemd/*' | sort)
}
expected=$(printf '%s\n' ./var ./var/games ./var/games/quorvella ./var/games/quorvella/tavrec6.txt \
                          ./var/lib/quorvella ./var/lib/quorvella/made-var-games)
[ "$(left)" = "$expected" ] || fail "removal left: $(left)"
[ "$(cat "$record_dir/tavrec6.txt")" = 42 ] || fail "removal changed the record"

# The package made /var/games, so purge takes it away with the record.
echo "Purging"
run_dpkg --purge quorvella
[ "$(left)" = ./var ] || fail "purge left: $(left)"
grep -q '^quorvella:' "$root/etc/passwd" || fail "purge took the service's account away"
enabled=$(cd "$root" && find etc/systemd var/lib/systemd -name 'quorvella*' 2>/dev/null || true)
[ -z "$enabled" ] || fail "purge left the socket enabled: $enabled"

# A /var/games that was there before (another game's, or the administrator's)
# stays, even empty.
echo "Installing and purging beside an existing /var/games"
mkdir -m 755 "$root/var/games"
run_dpkg --install "$deb"
[ "$(record_state)" = "$(service_state)" ] || fail "record directory is $(record_state)"
run_dpkg --purge quorvella
[ "$(left)" = "$(printf '%s\n' ./var ./var/games)" ] || fail "purge left: $(left)"

# The layouts before the service: the setgid helper's (2770, files of root
# or of the player who saved, 0660) and the one before it (2775, members of
# games wrote the directory). The upgrade keeps the record, its holder and
# the history, gives them to the service and leaves no player a way to
# write them; a link or a file with a second name that she planted is not
# followed; the old helper, left behind, goes.
for layout in 2770 2775; do
    echo "Upgrading the layout $layout of the versions before the service"
    install -d -o root -g games -m "$layout" "$record_dir"
    printf '37\r\n' >"$record_dir/tavrec6.txt"
    printf 'Marta\r\n' >"$record_dir/ntavrec6.txt"
    printf 'SQLite format 3\0' >"$record_dir/storia-aula.sqlite"
    : >"$record_dir/.tavrec6.lock"
    : >"$work/victim"
    : >"$work/linked"
    chown nobody "$record_dir/tavrec6.txt" "$record_dir/ntavrec6.txt" "$work/victim" "$work/linked"
    chgrp games "$record_dir"/* "$record_dir/.tavrec6.lock"
    chmod 0660 "$record_dir"/* "$record_dir/.tavrec6.lock"
    chmod 0600 "$work/victim" "$work/linked"
    ln -s "$work/victim" "$record_dir/planted"
    ln "$work/linked" "$record_dir/linked"
    mkdir -p "$root/usr/lib/quorvella"
    install -m 2755 -g games /bin/true "$root/usr/lib/quorvella/quorvella-record"
    run_dpkg --install "$deb"
    [ "$(record_state)" = "$(service_state)" ] || fail "the upgrade left the record directory $(record_state)"
    owner="$(account passwd quorvella):$(account group quorvella)"
    for file in tavrec6.txt:644 ntavrec6.txt:644 storia-aula.sqlite:644 .tavrec6.lock:640; do
        [ "$(stat -c '%u:%g %a' "$record_dir/${file%:*}")" = "$owner ${file#*:}" ] ||
            fail "the upgrade left ${file%:*} $(stat -c '%u:%g %a' "$record_dir/${file%:*}")"
    done
    printf '37\r\n' | cmp -s - "$record_dir/tavrec6.txt" && printf 'Marta\r\n' | cmp -s - "$record_dir/ntavrec6.txt" &&
        printf 'SQLite format 3\0' | cmp -s - "$record_dir/storia-aula.sqlite" || fail "the upgrade changed the record"
    for file in victim linked; do
        [ "$(stat -c '%U %a' "$work/$file")" = "nobody 600" ] || fail "the upgrade changed the $file file outside"
    done
    [ ! -e "$root/usr/lib/quorvella/quorvella-record" ] || fail "the upgrade left the setgid helper"
    run_dpkg --purge quorvella
done
echo "PASS"
