#!/bin/sh
# Builds the Debian package from a build tree into a temporary folder and checks it: the
# control fields, the exact file list, the files unpacked into a temporary root (programs,
# desktop entry, icons, metadata, manual pages, service unit, the modules found by the
# programs) and lintian. Installs nothing.
#   check_package.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vistemar-package-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

(cd "$tmp" && cpack -G DEB -B "$tmp/out" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1) ||
    { cat "$tmp/cpack.log" >&2; fail "cpack did not build the package"; }
deb="$tmp/out/vistemar_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb; cpack wrote: $(ls "$tmp/out")"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vistemar ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
for dep in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6sql6 \
    libqt6network6 libqt6sql6-sqlite libsodium23 qt6-translations-l10n fonts-dejavu-core adduser; do
    echo "$depends" | tr ',' '\n' | grep -q "^ *$dep\( \|$\)" || fail "Depends lacks $dep: $depends"
done
field Recommends | grep -q libqt6sql6-psql || fail "Recommends lacks libqt6sql6-psql"

# Exactly these files, nothing else (no tests, no demo programs, no enabled service).
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "/", $6); print $6 }' | sort >"$tmp/files"
{
    echo /usr/bin/vistemar
    echo /usr/bin/vistemarctl
    echo /usr/lib/vistemar/vistemar_printpreview.so
    echo /usr/lib/vistemar/vistemar_smtp.so
    echo /usr/lib/systemd/system/vistemar-queue.service
    echo /usr/share/applications/vistemar.desktop
    echo /usr/share/doc/vistemar/changelog.gz
    echo /usr/share/doc/vistemar/copyright
    echo /usr/share/doc/vistemar/guide-ru.md
    for p in "$(dirname "$0")"/../../docs/images/*.png; do
        echo "/usr/share/doc/vistemar/images/$(basename "$p")"
    done
    for s in 16 22 24 32 48 64 128 256; do
        echo "/usr/share/icons/hicolor/${s}x${s}/apps/vistemar.png"
    done
    echo /usr/share/man/man1/vistemar.1.gz
    echo /usr/share/man/man1/vistemarctl.1.gz
    echo /usr/share/metainfo/org.vistemar.Vistemar.metainfo.xml
} | sort >"$tmp/expected"
diff -u "$tmp/expected" "$tmp/files" >&2 || fail "file list differs (- expected, + packaged)"

# Maintainer scripts.
dpkg-deb -e "$deb" "$tmp/control"
for s in postinst prerm postrm; do
    [ -x "$tmp/control/$s" ] || fail "$s is missing or not executable"
    sh -n "$tmp/control/$s" || fail "$s is not a valid shell script"
done
grep -q 'chmod 2770 /var/lib/Vistemar' "$tmp/control/postinst" || fail "postinst makes no folder"
grep -q 'chmod 2770 /var/lib/Vistemar/backup' "$tmp/control/postinst" ||
    fail "postinst makes no backup folder for the group"
grep -q 'chmod g+rw "$f"' "$tmp/control/postinst" || fail "postinst leaves shared files to root"

# Unpacked into a temporary root.
root="$tmp/root"
dpkg -x "$deb" "$root"
"$root/usr/bin/vistemarctl" --help | grep -q '^  init' || fail "vistemarctl does not run"
file "$root/usr/bin/vistemar" | grep -q 'ELF 64-bit.*stripped' || fail "vistemar is no stripped program"
# The unpacked programs find their modules: a message to a closed port of this computer
# fails at the connection (the mail module loaded), not for a missing module.
sent=$("$root/usr/bin/vistemarctl" sendmail --server 127.0.0.1 --port 1 --from a@example.org \
    --to b@example.org --subject x --tls none --timeout 5 2>&1) && fail "sendmail to a closed port: $sent"
echo "$sent" | grep -q 'failed at: connection' && ! echo "$sent" | grep -q 'module' ||
    fail "the unpacked vistemarctl does not load its mail module: $sent"
desktop-file-validate "$root/usr/share/applications/vistemar.desktop" || fail "desktop entry"
grep -qx 'Name\[ru\]=Планирование времени' "$root/usr/share/applications/vistemar.desktop" ||
    fail "desktop entry lacks the Russian name"
grep -qx 'Categories=Office;Calendar;' "$root/usr/share/applications/vistemar.desktop" ||
    fail "desktop entry lacks its categories"
for s in 16 22 24 32 48 64 128 256; do
    file "$root/usr/share/icons/hicolor/${s}x${s}/apps/vistemar.png" |
        grep -q "PNG image data, $s x $s, 8-bit/color RGBA" || fail "icon ${s}x${s}"
done
appstreamcli validate --no-net "$root/usr/share/metainfo/org.vistemar.Vistemar.metainfo.xml" >"$tmp/as.log" 2>&1 ||
    { cat "$tmp/as.log" >&2; fail "AppStream metadata"; }
for m in vistemar vistemarctl; do
    zcat "$root/usr/share/man/man1/$m.1.gz" | grep -qi "^\.TH $m 1" || fail "manual page $m"
done
grep -qx 'ExecStart=/usr/bin/vistemarctl queue serve' "$root/usr/lib/systemd/system/vistemar-queue.service" ||
    fail "service unit"

# The guide that F1 opens, with every picture it shows.
for image in $(grep -o 'images/[a-z0-9-]*\.png' "$root/usr/share/doc/vistemar/guide-ru.md" | sort -u); do
    [ -s "$root/usr/share/doc/vistemar/$image" ] || fail "the guide shows $image, which is not packaged"
done

# lintian: no errors (warnings are listed for the reader).
lintian --fail-on error --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 ||
    { cat "$tmp/lintian.log" >&2; fail "lintian found errors"; }
cat "$tmp/lintian.log"
echo "package $deb checked"
