#!/usr/bin/env bash
# Installs the desktop integration files (install component "desktop") into
# scratch prefixes and checks them as desktops and software centres read them:
# the menu entry with desktop-file-validate, the AppStream metadata with
# appstreamcli (without network), the icons by their pixel sizes.
#   check_desktop_files.sh BUILD_DIR APP_ID VERSION
set -uo pipefail
build=$1 id=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A plain prefix and one whose path needs quoting in Exec=.
for prefix in "$work/usr" "$work/my \$HOME's \"apps\"/100% rodent"; do
  if ! cmake --install "$build" --prefix "$prefix" --component desktop >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    fail "cmake --install --component desktop into $prefix"
    continue
  fi
  entry="$prefix/share/applications/$id.desktop"
  [ -f "$entry" ] || { fail "no $entry"; continue; }
  desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
  grep -qx "Icon=$id" "$entry" || fail "Icon= is not $id"
  grep -qx "TryExec=$prefix/bin/rodent" "$entry" || fail "TryExec= is not $prefix/bin/rodent: $(grep ^TryExec= "$entry")"
done

# Exec= of the plain prefix is the path itself; the other one is quoted and
# escaped so that a desktop splitting the command line gets the path back.
grep -qx "Exec=$work/usr/bin/rodent" "$work/usr/share/applications/$id.desktop" ||
  fail "Exec= of the plain prefix: $(grep ^Exec= "$work/usr/share/applications/$id.desktop")"
expected='Exec="'"$work"'/my \\$HOME'"'"'s \\"apps\\"/100%% rodent/bin/rodent"'
grep -qxF "$expected" "$work/my \$HOME's \"apps\"/100% rodent/share/applications/$id.desktop" ||
  fail "Exec= of the quoted prefix: $(grep ^Exec= "$work/my \$HOME's \"apps\"/100% rodent/share/applications/$id.desktop") (expected $expected)"

prefix="$work/usr"
meta="$prefix/share/metainfo/$id.metainfo.xml"
if [ -f "$meta" ]; then
  appstreamcli validate --no-net "$meta" || fail "appstreamcli validate $meta"
  grep -q "<id>$id</id>" "$meta" || fail "the metadata's id is not $id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$meta" || fail "the metadata does not launch $id.desktop"
  grep -q "<release version=\"$version\"" "$meta" || fail "the metadata has no release $version (the project's version)"
else
  fail "no $meta"
fi
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree $prefix"

# Every hicolor PNG is as large as its folder says; the scalable one is there.
[ -f "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
count=0
for png in "$prefix"/share/icons/hicolor/*x*/apps/"$id".png; do
  [ -f "$png" ] || continue
  size=${png#"$prefix"/share/icons/hicolor/}
  size=${size%%/*}
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print ($1*16777216 + $2*65536 + $3*256 + $4), ($5*16777216 + $6*65536 + $7*256 + $8) }')
  [ "${w}x${h}" = "$size" ] || fail "$png is ${w}x${h}, not $size"
  count=$((count + 1))
done
for n in 16 32 48 64 128 256; do
  [ -f "$prefix/share/icons/hicolor/${n}x${n}/apps/$id.png" ] || fail "no ${n}x${n} icon"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "desktop files of $id: menu entry, metadata and $count PNG icons valid"
