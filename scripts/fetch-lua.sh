#!/usr/bin/env bash
# Fetches Lua 5.1.5's source, which the engine compiles itself (cmake/deps/lua.cmake, with
# the patches of cmake/lua/), from Debian's source package lua5.1 into
# build/deps/lua-5.1.5 (or $1). Does nothing when it is there already, whole: the fetch
# writes the stamp fetched.stamp last, and cmake/deps/lua.cmake builds only a tree that has
# it. A tree without the stamp is taken when every file of it is Lua 5.1.5's (copied whole
# from another checkout), and fetched again otherwise (a fetch cut short).
#
# The machine's package sources stay as they are: the fetch reads a source list of its own
# (deb-src lines made from the machine's deb lines, under $LUA_FETCH_APT_DIR, /etc/apt when
# unset), with its own lists and cache, in a temporary folder it removes. The upstream
# tarball inside the package is checked against its known SHA-256 before anything is
# unpacked.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=${1:-build/deps/lua-5.1.5}
apt_dir=${LUA_FETCH_APT_DIR:-/etc/apt}
stamp=fetched.stamp
# SHA-256 of the unpacked tree's `sha256sum` listing, its files in byte order.
tree_sha256=3a95db8cc2ee3e9f00002dc9c2dd6c3555aa02a2671da42d28c476e793164f4b
tree_sum() {
  (cd "$1" && find . -type f ! -name "$stamp" -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1)
}
[ "$(cat "$dest/$stamp" 2>/dev/null)" = "$tree_sha256" ] && exit 0
if [ -d "$dest" ] && [ "$(tree_sum "$dest")" = "$tree_sha256" ]; then
  echo "$tree_sha256" >"$dest/$stamp"
  exit 0
fi

sha256=2640fc56a795f29d28ef15e13c34a47e223960b0240e8cb0a82d9b0738695333
work=$(mktemp -d)
partial="$dest.partial.$$"
trap 'rm -rf "$work" "$partial"' EXIT
missing() {
  echo "Lua 5.1.5's source is missing ($dest): $*" >&2
  exit 1
}
# apt's own words, at most about 160 characters, cut after a whole word ("…" then).
short() {
  local text=$1
  if [ "${#text}" -gt 160 ]; then
    text=${text:0:160}
    text="${text% *}…"
  fi
  printf '%s' "$text"
}
# Why apt fetched nothing: the first source it could not read (its reason first, then the
# address), else apt's first error or warning.
apt_cause() {
  local line
  line=$(grep -h -m1 '^[EW]: Failed to fetch ' "$work/update.log" "$work/source.log" 2>/dev/null | head -n 1 || true)
  if [ -n "$line" ]; then
    local rest=${line#*Failed to fetch }
    local url=${rest%%  *} reason=${rest#*  }
    [ "$reason" != "$rest" ] && { short "$reason ($url)"; return; }
    short "$rest"
    return
  fi
  line=$(grep -h -m1 -E '^(E|W|Err):' "$work/source.log" "$work/update.log" 2>/dev/null | head -n 1 || true)
  short "${line#*: }"
}

# deb-src lines from the machine's deb lines: one-line files (.list) and deb822 files (.sources).
sources="$work/sources.list"
: >"$sources"
for list in "$apt_dir/sources.list" "$apt_dir"/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >>"$sources"
done
for list in "$apt_dir"/sources.list.d/*.sources; do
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
  missing "apt-get could not fetch the source package lua5.1: $(apt_cause)"
tarball=$(find "$work/get" -name 'lua5.1_5.1.5.orig.tar.*' | head -n 1)
[ -n "$tarball" ] || missing "the source package lua5.1 holds no lua5.1_5.1.5.orig tarball"
echo "$sha256  $tarball" | sha256sum --check --status ||
  missing "the tarball $(basename "$tarball") is not Lua 5.1.5's (its SHA-256 differs)"
mkdir -p "$work/unpacked" "$(dirname "$dest")"
tar -xf "$tarball" -C "$work/unpacked"
[ -d "$work/unpacked/lua-5.1.5" ] && [ "$(tree_sum "$work/unpacked/lua-5.1.5")" = "$tree_sha256" ] ||
  missing "the tarball does not unpack to Lua 5.1.5's tree"
# Copied beside the destination, stamped, then renamed into place: a fetch cut short
# leaves no tree that passes for whole.
rm -rf "$partial"
cp -a "$work/unpacked/lua-5.1.5" "$partial"
echo "$tree_sha256" >"$partial/$stamp"
rm -rf "$dest"
mv "$partial" "$dest"
echo "Fetched Lua 5.1.5's source into $dest"
