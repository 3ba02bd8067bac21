#!/usr/bin/env bash
# Fetches Lua 5.1.5's source, which the engine compiles itself (cmake/deps/lua.cmake, with
# the patches of cmake/lua/), from Debian's source package lua5.1 into
# build/deps/lua-5.1.5 (or $1). Does nothing when it is there already.
#
# The machine's package sources stay as they are: the fetch reads a source list of its own
# (deb-src lines made from the machine's deb lines), with its own lists and cache, in a
# temporary folder it removes. The upstream tarball inside the package is checked against
# its known SHA-256 before anything is unpacked.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=${1:-build/deps/lua-5.1.5}
[ -f "$dest/src/lvm.c" ] && exit 0

sha256=2640fc56a795f29d28ef15e13c34a47e223960b0240e8cb0a82d9b0738695333
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
missing() {
  echo "Lua 5.1.5's source is missing ($dest): $*" >&2
  exit 1
}

# deb-src lines from the machine's deb lines: one-line files (.list) and deb822 files (.sources).
sources="$work/sources.list"
: >"$sources"
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >>"$sources"
done
for list in /etc/apt/sources.list.d/*.sources; do
  [ -f "$list" ] || continue
  awk '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && enabled != "no")
        for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++)
          printf "deb-src %s%s %s %s\n", (signed != "" ? "[signed-by=" signed "] " : ""), uri[u], suite[s], comps
      types = ""; nu = 0; ns = 0; comps = ""; signed = ""; enabled = ""
    }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    {
      key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
      if (key == "types") types = $0
      else if (key == "uris") nu = split($0, uri, " ")
      else if (key == "suites") ns = split($0, suite, " ")
      else if (key == "components") comps = $0
      else if (key == "signed-by") signed = $0
      else if (key == "enabled") enabled = tolower($0)
    }
    END { flush() }' "$list" >>"$sources"
done
[ -s "$sources" ] || missing "the machine has no Debian package source to read lua5.1's source package from"

mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/get"
apt_options=(-o Dir::Etc::SourceList="$sources" -o Dir::Etc::SourceParts=/dev/null
  -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o Debug::NoLocking=true
  -o APT::Sandbox::User="$(id -un)" -qq)
# A source that offers no source index fails its own line only; what the rest found is used.
apt-get "${apt_options[@]}" update >"$work/update.log" 2>&1 || true
(cd "$work/get" && apt-get "${apt_options[@]}" source --download-only lua5.1 >"$work/source.log" 2>&1) ||
  missing "apt-get could not fetch the source package lua5.1 ($(grep -m1 -E '^(E|W):' "$work/source.log" "$work/update.log" | cut -d: -f2- | head -c 200))"
tarball=$(find "$work/get" -name 'lua5.1_5.1.5.orig.tar.*' | head -n 1)
[ -n "$tarball" ] || missing "the source package lua5.1 holds no lua5.1_5.1.5.orig tarball"
echo "$sha256  $tarball" | sha256sum --check --status ||
  missing "the tarball $(basename "$tarball") is not Lua 5.1.5's (its SHA-256 differs)"
mkdir -p "$work/unpacked" "$(dirname "$dest")"
tar -xf "$tarball" -C "$work/unpacked"
[ -f "$work/unpacked/lua-5.1.5/src/lvm.c" ] || missing "the tarball holds no lua-5.1.5/src"
rm -rf "$dest"
mv "$work/unpacked/lua-5.1.5" "$dest"
echo "Fetched Lua 5.1.5's source into $dest"
