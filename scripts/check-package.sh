#!/usr/bin/env bash
# Builds the Debian package from a build into a scratch folder, checks what it
# holds and what Debian's and the desktop's own checkers say of it, then runs
# the unpacked program: headless through a seller's day against the stand-in,
# and on the gtk backend on a private X server, where its window must carry the
# desktop file's name and the icon theme's icon.
#
#   check-package.sh BUILD_DIR VERSION
#
# The software-centre entry is validated with `appstreamcli validate --no-net`:
# its screenshots and home page are on the marketplace's site, which a test
# must not depend on reaching.
set -u
if [ "${1:-}" = --probe-x ]; then
    mode=probe-x
    shift
fi
build=$(cd "$1" && pwd)
version=$2
here=$(cd "$(dirname "$0")" && pwd)
source=$(dirname "$here")
name=lendrix-assistant

fail() { echo "check-package: $*" >&2; exit 1; }
failures=0
problem() { echo "check-package: $*" >&2; failures=$((failures + 1)); }

# The gtk half, run inside xvfb-run: the unpacked program shows its login
# window while the probe reads the window's properties from the X server.
if [ "${mode:-}" = probe-x ]; then
    root=$3 work=$4
    mkdir -p "$work/x/data"
    printf 'wait visible login\nsleep 8000\n' >"$work/x/window.scn"
    XDG_DATA_DIRS="$root/usr/share:/usr/share" LDX_ASSISTANT="$root/usr/bin/ldx-assistant" \
        LDX_SCENARIO_BACKEND=gtk WEBKIT_DISABLE_COMPOSITING_MODE=1 GDK_BACKEND=x11 NO_AT_BRIDGE=1 \
        bash "$here/run-scenario.sh" "$build" "$work/x/window.scn" >"$work/x/run.out" 2>&1 &
    run=$!
    window=
    for _ in $(seq 300); do
        for w in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
            xwininfo -id "$w" | grep -q 'Map State: IsViewable' && { window=$w; break 2; }
        done
        kill -0 "$run" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        problem "the unpacked program showed no window on the gtk backend"
    else
        class=$(xprop -id "$window" WM_CLASS)
        [ "$class" = "WM_CLASS(STRING) = \"$name\", \"$name\"" ] ||
            problem "the window's class is not the desktop file's name: $class"
        xprop -id "$window" _NET_WM_ICON | grep -q '^_NET_WM_ICON(CARDINAL) = ' ||
            problem "the window has no icon (_NET_WM_ICON)"
        pid=$(xprop -id "$window" _NET_WM_PID | sed -n 's/.* = \([0-9]*\)$/\1/p')
        for object in ldx-gtk.so libldx-kit.so; do
            grep -qF "$root/usr/libexec/lendrix/$object" "/proc/$pid/maps" 2>/dev/null ||
                problem "the running program did not load the package's $object"
        done
    fi
    wait "$run" || { cat "$work/x/run.out"; problem "the gtk run of the unpacked program failed"; }
    exit $((failures > 0))
fi

for tool in cpack dpkg-deb dpkg-shlibdeps lintian appstreamcli desktop-file-validate readelf man \
            xvfb-run xprop xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done
work=$(mktemp -d /tmp/ldx-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
unset LD_LIBRARY_PATH LDX_GTK_MODULE

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$work/out/${name}_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work/out"; fail "no $(basename "$deb")"; }
echo "check-package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# --- the control fields ------------------------------------------------------------
[ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || problem "the package is not called $name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || problem "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
# libxml2 is opened at run time, where dpkg-shlibdeps cannot see it, the
# windows' only Chinese font is a file, not a library, and WebKit's sandbox runs
# bubblewrap and xdg-dbus-proxy; the others come from dpkg-shlibdeps reading the
# program, the kit and the gtk module.
for package in libxml2 fonts-wqy-microhei bubblewrap xdg-dbus-proxy libc6 libcurl4 libgtk-3-0 libwebkit2gtk-4.1-0; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || problem "Depends lacks $package: $depends"
done

# --- the files -----------------------------------------------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
sizes=(48 64 128 256)
{
    printf '%s\n' usr/bin/ldx-assistant \
        usr/libexec/lendrix/ldx-assistant usr/libexec/lendrix/ldx-gtk.so usr/libexec/lendrix/libldx-kit.so \
        "usr/share/applications/$name.desktop" \
        "usr/share/doc/$name/changelog.gz" "usr/share/doc/$name/copyright" \
        "usr/share/icons/hicolor/scalable/apps/$name.svg" \
        usr/share/man/man1/ldx-assistant.1.gz usr/share/metainfo/com.lendrix.assistant.metainfo.xml
    for size in "${sizes[@]}"; do echo "usr/share/icons/hicolor/${size}x$size/apps/$name.png"; done
} | sort >"$work/expected"
(cd "$root" && find . ! -type d | sed 's|^\./||' | sort) >"$work/files"
diff -u "$work/expected" "$work/files" >"$work/files.diff" ||
    { cat "$work/files.diff"; problem "the package's files are not the expected ones (- missing, + extra)"; }

link=$(readlink "$root/usr/bin/ldx-assistant")
if [ "${link#/}" != "$link" ] ||
   [ "$(readlink -f "$root/usr/bin/ldx-assistant")" != "$root/usr/libexec/lendrix/ldx-assistant" ]; then
    problem "bin/ldx-assistant is not a relative link to the program: $link"
fi
for object in ldx-assistant ldx-gtk.so libldx-kit.so; do
    file=$root/usr/libexec/lendrix/$object
    readelf -S --wide "$file" | grep -qE ' \.(symtab|debug_[a-z]+) ' && problem "$object is not stripped"
    readelf -d "$file" | grep -q '(RPATH)' && problem "$object has an RPATH (RUNPATH is wanted)"
    if [ "$object" != libldx-kit.so ]; then
        # shellcheck disable=SC2016  # $ORIGIN is the loader's, not the shell's
        readelf -d "$file" | grep -qE '\(RUNPATH\) +Library runpath: \[\$ORIGIN\]$' ||
            problem "$object does not find its libraries beside itself (RUNPATH \$ORIGIN)"
    fi
done
/usr/bin/python3 - "$root/usr/share/icons/hicolor" "$name" "${sizes[@]}" <<'PY' || problem "the PNG icons are wrong"
import struct, sys
folder, name, sizes = sys.argv[1], sys.argv[2], sys.argv[3:]
ok = True
for size in sizes:
    path = f"{folder}/{size}x{size}/apps/{name}.png"
    try:
        head = open(path, "rb").read(24)
    except OSError:
        continue  # the file list says it is missing
    if head[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", head[16:24]) != (int(size), int(size)):
        print(f"{path} is not a {size}x{size} PNG"); ok = False
sys.exit(0 if ok else 1)
PY
zcat "$root/usr/share/doc/$name/changelog.gz" | head -1 | grep -qF "$name ($version) " ||
    problem "the changelog's latest entry is not $version"
man --warnings -E UTF-8 -l -Tutf8 "$root/usr/share/man/man1/ldx-assistant.1.gz" >/dev/null 2>"$work/man.err"
[ -s "$work/man.err" ] && { cat "$work/man.err"; problem "the man page has formatting problems"; }

# --- the desktop entry and the software-centre entry -----------------------------
entry=$root/usr/share/applications/$name.desktop
desktop-file-validate "$entry" || problem "desktop-file-validate rejects the desktop entry"
value() { sed -n "s/^$1=//p" "$entry"; }
[ -x "$root/usr/bin/$(value Exec)" ] || problem "the entry's Exec ($(value Exec)) is not in the package"
[ "$(value Icon)" = "$name" ] || problem "the entry's Icon is not $name"
[ "$(value StartupWMClass)" = "$name" ] || problem "the entry's StartupWMClass is not $name"
main=$(tr ';' '\n' <<<"$(value Categories)" |
       grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility')
[ "$main" = 1 ] || problem "the entry names $main main categories: $(value Categories)"

metainfo=$root/usr/share/metainfo/com.lendrix.assistant.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$work/appstream.out" 2>&1 ||
    { cat "$work/appstream.out"; problem "appstreamcli rejects the software-centre entry"; }
/usr/bin/python3 - "$metainfo" "$root" "$version" "$source/docs/screenshots" <<'PY' ||
import os, sys, xml.etree.ElementTree as ET
metainfo, root, version, shots = sys.argv[1:]
component = ET.parse(metainfo).getroot()
problems = []
launchable = component.findtext("launchable")
if not os.path.exists(f"{root}/usr/share/applications/{launchable}"):
    problems.append(f"its launchable {launchable} is not in the package")
releases = [r.get("version") for r in component.iter("release")]
if not releases or releases[0] != version:
    problems.append(f"its latest release is {releases[:1]}, not {version}")
images = [i.text.strip() for i in component.iter("image")]
if any(not url.startswith("https://") for url in images):
    problems.append(f"a screenshot is not an https address: {images}")
readme = sorted(f for f in os.listdir(shots) if f.endswith(".png"))
if sorted(url.rsplit("/", 1)[-1] for url in images) != readme:
    problems.append(f"its screenshots {images} are not the README's {readme}")
for p in problems:
    print("the software-centre entry:", p)
sys.exit(1 if problems else 0)
PY
    problem "the software-centre entry does not match the package"

# --- lintian ---------------------------------------------------------------------------
lintian --fail-on error,warning "$deb" >"$work/lintian.out" 2>&1 ||
    { cat "$work/lintian.out"; problem "lintian reports errors or warnings"; }

# --- the unpacked program ---------------------------------------------------------
LDX_ASSISTANT="$root/usr/bin/ldx-assistant" bash "$here/run-scenario.sh" "$build" \
    "$source/tests/scenarios/journey_seller_day.scn" || problem "the unpacked program failed the seller's day"
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --probe-x "$build" "$version" "$root" "$work" ||
    problem "the unpacked program's gtk window is not the desktop's"

[ $failures = 0 ] || fail "$failures problems"
echo "check-package: the package installs the program, its desktop entry, icons, man page and software-centre entry"
