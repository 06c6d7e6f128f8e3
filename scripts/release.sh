#!/usr/bin/env bash
# The source tarball every package starts from (the Debian package, the RPM
# and the Arch package), made with git archive:
#
#   out/plugscope-VERSION.tar.gz          the tree below plugscope-VERSION/
#   out/plugscope-VERSION.tar.gz.sha256   its SHA-256, as sha256sum writes it
#   out/PKGBUILD                          packaging/arch/PKGBUILD with that sum
#
#   scripts/release.sh [--worktree] [--out DIR] [REF]
#
# REF (default HEAD) is the commit to archive; --worktree archives the tracked
# files as they are now, uncommitted changes included (for the package test;
# untracked files stay out either way). VERSION is the project version of
# CMakeLists.txt; the script refuses when debian/changelog, the AppStream
# release, the RPM spec or the PKGBUILD name another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

out=out ref=HEAD worktree=
while [ $# -gt 0 ]; do
    case $1 in
    --worktree) worktree=1 ;;
    --out) out=$2; shift ;;
    -*) echo "usage: scripts/release.sh [--worktree] [--out DIR] [REF]" >&2; exit 2 ;;
    *) ref=$1 ;;
    esac
    shift
done

git rev-parse --git-dir >/dev/null 2>&1 || { echo "release.sh: $root is no git checkout" >&2; exit 1; }
tree=$ref
if [ -n "$worktree" ]; then
    # A commit of the index and working tree, made without touching either.
    # The index's file times are brought up to date first: in a clone whose
    # files were touched since (a chown, a copy) git 2.39's stash create
    # otherwise sees changes, finds none and fails without a word.
    git update-index -q --refresh >/dev/null || true
    tree=$(git stash create)
    [ -n "$tree" ] || tree=HEAD
elif [ "$ref" = HEAD ] && ! git diff --quiet HEAD; then
    echo "release.sh: uncommitted changes are not in the tarball (--worktree takes them)" >&2
fi

# Every file that names the version, read from the tree being archived.
show() { git show "$tree:$1"; }
version=$(show CMakeLists.txt | sed -n 's/^project(plugscope VERSION \([0-9.]*\).*/\1/p')
[ -n "$version" ] || { echo "release.sh: no project version in CMakeLists.txt" >&2; exit 1; }
declare -A named=(
    [debian/changelog]=$(show debian/changelog | sed -n '1s/^plugscope (\([^)-]*\).*/\1/p')
    [data/org.plugscope.Plugscope.metainfo.xml]=$(show data/org.plugscope.Plugscope.metainfo.xml |
        sed -n 's/.*<release version="\([^"]*\)".*/\1/p' | head -1)
    [packaging/rpm/plugscope.spec]=$(show packaging/rpm/plugscope.spec | sed -n 's/^Version:[[:space:]]*//p')
    [packaging/arch/PKGBUILD]=$(show packaging/arch/PKGBUILD | sed -n 's/^pkgver=//p')
)
for file in "${!named[@]}"; do
    if [ "${named[$file]}" != "$version" ]; then
        echo "release.sh: $file names version '${named[$file]}', CMakeLists.txt $version" >&2
        exit 1
    fi
done

name=plugscope-$version
mkdir -p "$out"
tarball=$out/$name.tar.gz
# gzip -n: no file name or time stamp in the header, so one commit always
# gives the same bytes.
git archive --format=tar --prefix="$name/" "$tree" | gzip -9n >"$tarball"
(cd "$out" && sha256sum "$name.tar.gz" >"$name.tar.gz.sha256")
sum=$(cut -d' ' -f1 "$tarball.sha256")
show packaging/arch/PKGBUILD | sed "s/^sha256sums=.*/sha256sums=('$sum')/" >"$out/PKGBUILD"
echo "$tarball"
