#!/usr/bin/env bash
# Installs the program under a temporary prefix with `cmake --install`, checks
# what landed there, validates the desktop entry and the AppStream metadata,
# and starts the installed program (offscreen, temporary home) to show that it
# finds its library.
# Usage: install_test.sh <build folder>
set -euo pipefail
build="$1"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

id=com.orvanta.quillon2
program="$prefix/bin/quillon_2"
desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
icon="$prefix/share/icons/hicolor/scalable/apps/$id.svg"
for f in "$program" "$desktop" "$metainfo" "$icon"; do
  [ -f "$f" ] || fail "not installed: ${f#$prefix/}"
done
[ -x "$program" ] || fail "the program is not executable"
library="$(find "$prefix" -name 'libApp.so*' -type f | head -n1)"
[ -n "$library" ] || fail "libApp.so not installed"

# The desktop entry starts the installed program and names the installed icon.
grep -qx "Exec=quillon_2 %F" "$desktop" || fail "Exec is not quillon_2 with the files (%F)"
grep -qx "Icon=$id" "$desktop" || fail "Icon is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fail "the metadata does not launch $id.desktop"
grep -q "<svg" "$icon" || fail "the icon is no SVG"

desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"

# The installed program resolves App from the prefix, not from the build folder.
resolved="$(ldd "$program" | awk '/libApp\.so/ {print $3}')"
case "$resolved" in
  "$prefix"/*) ;;
  *) fail "quillon_2 loads libApp.so from '$resolved', not from the prefix" ;;
esac

# It starts: with a fresh home it writes its program settings naming "New file".
home="$work/home"
mkdir -p "$home"
env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=offscreen \
  ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
  "$program" >"$work/program.log" 2>&1 &
pid=$!
settings="$home/Documents/quillon2/program_settings.json"
for _ in $(seq 300); do
  if grep -q "New file.json" "$settings" 2>/dev/null; then break; fi
  kill -0 "$pid" 2>/dev/null || { cat "$work/program.log"; fail "the installed program ended"; }
  sleep 0.1
done
grep -q "New file.json" "$settings" 2>/dev/null || { cat "$work/program.log"; fail "no program settings after 30 s"; }
echo "installed and started from $prefix"
