#!/usr/bin/env bash
# The Debian package as a user gets it: its files against the expected list,
# lintian without an error or a warning, then installed with dpkg into a
# scratch root (with this machine's package list, so that its dependencies are
# checked too, and no maintainer script touches the machine's udev): both
# programs run from there with the package's own data and a scratch home.
# Reinstalling, removing and purging it keep that home's settings and data.
#   check_package.sh DEB SOURCE_DIR
set -uo pipefail
deb=$(realpath "$1") source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The files: the fixed list, the shipped data and the PNG icons.
{
  grep -v '^#' "$source/packaging/contents"
  (cd "$source/data" && find . -path ./udev -prune -o -type f -print) | sed 's|^\./|usr/share/rodent/|'
  (cd "$source/desktop/icons/hicolor" && find . -type f) | sed 's|^\./|usr/share/icons/hicolor/|'
} | sort >"$work/expected"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort >"$work/packaged"
if ! cmp -s "$work/expected" "$work/packaged"; then
  fail "the package's files differ from the expected list (< expected, > packaged):"
  diff "$work/expected" "$work/packaged" | grep '^[<>]'
fi
dpkg-deb -c "$deb" | awk '$2 != "root/root" { print }' | grep -q . && fail "files not owned by root: $(dpkg-deb -c "$deb" | awk '$2 != "root/root"' | head -3)"
version=$(dpkg-deb -f "$deb" Version)
head -1 "$source/packaging/changelog" | grep -qF "rodent ($version)" ||
  fail "packaging/changelog's first entry is not version $version"

# lintian: no error and no warning (information tags are listed, not failed).
if ! lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1; then
  fail "lintian:"
  grep -v 'root privileges' "$work/lintian"
fi

# The maintainer scripts against a udevadm on PATH that notes its calls and
# answers the ping when UDEV_PING=yes (udev runs): the rule is applied at once
# on install and forgotten on removal, and nothing is done where udev does not
# run or for another root (DPKG_ROOT).
mkdir -p "$work/fakebin" "$work/control"
printf '#!/bin/sh\necho "$*" >>"%s"\n[ "$*" != "control --ping" ] || [ "${UDEV_PING:-}" = yes ]\n' \
  "$work/udevadm.calls" >"$work/fakebin/udevadm"
chmod +x "$work/fakebin/udevadm"
dpkg-deb -e "$deb" "$work/control"
applied="control --ping|control --reload-rules|trigger --subsystem-match=hidraw --action=change"
while read -r script argument dpkg_root ping calls; do
  [ "$dpkg_root" = - ] && dpkg_root=""
  [ "$calls" = - ] && calls=""
  rm -f "$work/udevadm.calls"
  PATH="$work/fakebin:$PATH" DPKG_ROOT=$dpkg_root UDEV_PING=$ping sh "$work/control/$script" "$argument" ||
    fail "$script $argument exits with $?"
  got=$(paste -sd'|' "$work/udevadm.calls" 2>/dev/null)
  [ "$got" = "$calls" ] || fail "$script $argument (DPKG_ROOT='$dpkg_root', udev ping $ping) calls udevadm '$got', not '$calls'"
done <<CASES
postinst configure - yes $applied|settle --timeout=10
postinst configure - no control --ping
postinst configure /elsewhere yes -
postinst abort-upgrade - yes -
postrm remove - yes $applied
postrm remove - no control --ping
postrm remove /elsewhere yes -
postrm purge - yes -
postrm upgrade - yes -
CASES
rm -f "$work/udevadm.calls"

# A scratch root that knows this machine's packages, so that dpkg checks the
# dependencies; without a chroot, DPKG_ROOT tells the maintainer scripts that
# the machine's udev is none of theirs (the noting udevadm stays on PATH).
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
dpkg_root() {
  local extra=()
  [ "$(id -u)" -eq 0 ] || extra=(--force-not-root)
  PATH="$work/fakebin:$PATH:/usr/sbin:/sbin" dpkg --root="$root" --log="$work/dpkg.log" --force-script-chrootless "${extra[@]}" "$@" \
    >>"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out"; return 1; }
}
dpkg_root -i "$deb" || fail "dpkg -i into $root"
[ -e "$work/udevadm.calls" ] && fail "a maintainer script called the machine's udevadm: $(cat "$work/udevadm.calls")"

# The programs from the scratch root, with a scratch home and runtime folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
bin=$root/usr/bin
out=$("$bin/rodentctl" --version) && [ "$out" = "rodentctl $version" ] || fail "rodentctl --version says '$out'"
out=$("$bin/rodentctl" --emulate list) && grep -q "Rodent Pro Wireless" <<<"$out" && grep -q "Rodent Swift 8K" <<<"$out" ||
  fail "rodentctl --emulate list: $out"
# The data and the rule it names are the package's own, found beside the program.
out=$("$bin/rodentctl" diagnose)
grep -qF "$root/usr/share/rodent/config.xml" <<<"$out" || fail "rodentctl diagnose reads no $root/usr/share/rodent/config.xml: $out"
grep -qF "$root/usr/lib/udev/rules.d/70-rodent.rules" <<<"$out" || fail "rodentctl diagnose names no $root/usr/lib/udev/rules.d/70-rodent.rules"
"$bin/rodentctl" --emulate set rate 500 >/dev/null || fail "rodentctl --emulate set rate 500"
"$bin/rodent" --emulate --screenshot "$work/shot.png" >"$work/rodent.out" 2>&1 || fail "rodent --emulate --screenshot: $(cat "$work/rodent.out")"
[ "$(head -c 8 "$work/shot.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the screenshot is no PNG"
man -l "$root/usr/share/man/man1/rodentctl.1.gz" 2>/dev/null | grep -q "rodentctl" || fail "man -l rodentctl.1.gz"

# Reinstalling, removing and purging keep the home's settings and data.
home_state() { (cd "$HOME" && find . -type f -exec sha256sum {} + | sort); }
before=$(home_state)
grep -q "Rodent Files/db/" <<<"$before" || fail "the settings database was not made in the scratch home"
dpkg_root -i "$deb" || fail "dpkg -i again (an upgrade to the same version)"
dpkg_root -r rodent || fail "dpkg -r rodent"
left=$(cd "$root" && find usr -type f 2>/dev/null)
[ -n "$left" ] && fail "files left after removal: $(head -3 <<<"$left")"
dpkg_root --purge rodent || fail "dpkg --purge rodent"
[ "$(home_state)" = "$before" ] || fail "the home's settings or data changed between install and purge"
[ -e "$work/udevadm.calls" ] && fail "a maintainer script called the machine's udevadm: $(cat "$work/udevadm.calls")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) of $(basename "$deb") failed"
  exit 1
fi
echo "$(basename "$deb"): $(wc -l <"$work/packaged") files as expected, lintian clean, installed, run, removed and purged"
