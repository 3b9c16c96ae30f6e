#!/usr/bin/env bash
# install-test.sh BUILD_DIR SOURCE_DIR CMAKE VERSION BUILD_NAME
#
# Installs the build into two DESTDIRs, the default components with the
# prefix /usr/local and the demo component with the prefix /usr, and checks
# the installed trees: exactly the expected files; the desktop entries pass
# desktop-file-validate and the manual pages `man --warnings`, both without
# a word of output; the pages carry the version set in CMake; the page of
# orlith-hostctl names every command the program knows; the icon is the
# program's own icon.gif. Then the installed programs run: the toolbox,
# against the installed simulated host on this test's X display (the
# caller runs it under with-xvfb), gets through its start-up to its
# command line.
set -u
build=$1
source_dir=$2
cmake=$3
version=$4
build_name=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/orlith-install.XXXXXX") || exit 1
hostsim_pid=
cleanup() {
    if [ -n "$hostsim_pid" ]; then
        kill "$hostsim_pid" 2>/dev/null
        wait "$hostsim_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# install DESTDIR PREFIX [ARG...]
install_into() {
    local destdir=$1 prefix=$2
    shift 2
    DESTDIR=$destdir "$cmake" --install "$build" --prefix "$prefix" "$@" >"$work/install.log" 2>&1 ||
        { fail "cmake --install $*:"; cat "$work/install.log" >&2; }
}

# expect_files ROOT FILE...: ROOT holds exactly these files.
expect_files() {
    local root=$1
    shift
    local want got
    want=$(printf '%s\n' "$@" | sort)
    got=$(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
    [ "$got" = "$want" ] || fail "installed under $root:"$'\n'"$got"$'\n'"expected:"$'\n'"$want"
}

# The default components, stripped as a package build installs them (the
# checks below then run the stripped toolbox), and the demo component.
toolbox_root=$work/toolbox
demo_root=$work/demo
install_into "$toolbox_root" /usr/local --strip
install_into "$demo_root" /usr --component demo
expect_files "$toolbox_root" \
    usr/local/bin/orlith-toolbox \
    usr/local/bin/orlith \
    usr/local/share/man/man1/orlith-toolbox.1 \
    usr/local/share/man/man1/orlith.1 \
    usr/local/share/bash-completion/completions/orlith \
    usr/local/share/applications/orlith-toolbox.desktop \
    usr/local/share/icons/hicolor/48x48/apps/orlith-toolbox.png \
    usr/local/etc/xdg/autostart/orlith-toolbox.desktop
expect_files "$demo_root" \
    usr/bin/orlith-hostsim usr/bin/orlith-hostctl \
    usr/share/man/man1/orlith-hostsim.1 usr/share/man/man1/orlith-hostctl.1
for f in "$toolbox_root/usr/local/bin/orlith-toolbox" "$toolbox_root/usr/local/bin/orlith" \
    "$demo_root"/usr/bin/*; do
    [ -x "$f" ] || fail "$f is not executable"
done

# The desktop entries: valid, without even a hint, and naming the
# installed program and icon.
for entry in "$toolbox_root/usr/local/share/applications/orlith-toolbox.desktop" \
    "$toolbox_root/usr/local/etc/xdg/autostart/orlith-toolbox.desktop"; do
    out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate $entry failed"
    [ -z "$out" ] || fail "desktop-file-validate $entry: $out"
    grep -q '^Exec=orlith-toolbox\( \|$\)' "$entry" || fail "$entry does not run orlith-toolbox"
    grep -qx 'Icon=orlith-toolbox' "$entry" || fail "$entry does not name the icon"
done
grep -qx 'Exec=orlith-toolbox --minimize' "$toolbox_root/usr/local/etc/xdg/autostart/orlith-toolbox.desktop" ||
    fail "the autostart entry does not start the icon-sized window"

# The manual pages: no warning, the version of CMake in the footer.
pages=("$toolbox_root/usr/local/share/man/man1/orlith-toolbox.1"
    "$toolbox_root/usr/local/share/man/man1/orlith.1"
    "$demo_root/usr/share/man/man1/orlith-hostsim.1" "$demo_root/usr/share/man/man1/orlith-hostctl.1")
for page in "${pages[@]}"; do
    name=$(basename "$page" .1)
    if ! MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" >"$work/$name.txt" 2>"$work/$name.err"; then
        fail "man -l $page failed"
    fi
    [ ! -s "$work/$name.err" ] || fail "man --warnings $page:"$'\n'"$(cat "$work/$name.err")"
    grep -q "^Orlith Tools $version ($build_name) " "$work/$name.txt" ||
        fail "$page does not carry version $version ($build_name)"
    grep -q '@[A-Z_]*@' "$page" && fail "$page has an unfilled @VARIABLE@"
done
# Every command of orlith-hostctl's help has its entry in its page: the
# words of a help line up to its first argument ("pointer grab X Y"), in
# the column before the description.
"$demo_root/usr/bin/orlith-hostctl" --help >"$work/hostctl.help" || fail "orlith-hostctl --help failed"
commands=0
while read -r line; do
    line=${line%%  *}
    command=$(awk '{ for (i = 1; i <= NF && $i ~ /^[a-z][a-z-]*$/; i++) printf "%s%s", (i > 1 ? " " : ""), $i }' <<<"$line")
    commands=$((commands + 1))
    grep -Eq "^ {7}$command( |,|$)" "$work/orlith-hostctl.txt" ||
        fail "the page of orlith-hostctl has no entry for \"$command\""
done < <(sed -n '/^Commands:/,$p' "$work/hostctl.help" | grep '^    ')
[ "$commands" -gt 0 ] || fail "no commands in orlith-hostctl --help"

# The icon: the same 48 x 48 picture as the window's icon.gif.
icon=$toolbox_root/usr/local/share/icons/hicolor/48x48/apps/orlith-toolbox.png
[ "$(identify -format '%m %wx%h' "$icon" 2>&1)" = "PNG 48x48" ] || fail "$icon is not a 48x48 PNG"
diff_pixels=$(compare -metric AE "$source_dir/scripts/icon.gif" "$icon" null: 2>&1)
[ "$diff_pixels" = 0 ] || fail "$icon differs from scripts/icon.gif in $diff_pixels pixels"

! readelf -S "$toolbox_root/usr/local/bin/orlith-toolbox" | grep -q '\.symtab' ||
    fail "cmake --install --strip left the toolbox's symbol table"

# The installed programs run from their place: the toolbox with the
# installed simulated host gets to its command line, which it refuses.
socket=$work/host
"$demo_root/usr/bin/orlith-hostsim" "$socket" 2>"$work/hostsim.log" &
hostsim_pid=$!
for _ in $(seq 1 400); do
    [ -S "$socket.ctl" ] && break
    sleep 0.05
done
[ -S "$socket.ctl" ] || fail "the installed orlith-hostsim did not start"
[ "$("$demo_root/usr/bin/orlith-hostctl" "$socket" version 6)" = ok ] ||
    fail "the installed orlith-hostctl got no answer"
toolbox=$toolbox_root/usr/local/bin/orlith-toolbox
out=$(cd "$work" && ORLITH_HOST_SOCKET=$socket timeout 60 "$toolbox" --no-such-word 2>&1)
status=$?
usage="$toolbox: unknown word \"--no-such-word\"
usage: $toolbox [Tk option ...] [--iconify] [--minimize]
       $toolbox --help | --version"
[ "$status" = 2 ] && [ "$out" = "$usage" ] ||
    fail "the installed toolbox answered \"$out\" with status $status"
# --version needs neither a display nor a host.
out=$(env -u DISPLAY -u ORLITH_HOST_SOCKET timeout 60 "$toolbox" --version 2>&1)
status=$?
[ "$status" = 0 ] && [ "$out" = "Orlith Tools for FreeBSD $version ($build_name)" ] ||
    fail "the installed toolbox's --version answered \"$out\" with status $status"

# orlith: its page lists the exit statuses; the completion loads in bash
# and completes the command words; the installed program answers with
# neither a display nor a host, and runs a word on the installed host.
grep -q '^\.SH EXIT STATUS' "$toolbox_root/usr/local/share/man/man1/orlith.1" ||
    fail "orlith.1 lists no exit status"
completion=$toolbox_root/usr/local/share/bash-completion/completions/orlith
bash -n "$completion" || fail "$completion does not load in bash -n"
completed=$(bash -c '. "$1"; COMP_WORDS=(orlith ""); COMP_CWORD=1; _orlith; echo "${COMPREPLY[*]}"
    COMP_WORDS=(orlith sh); COMP_CWORD=1; _orlith; echo "${COMPREPLY[*]}"
    COMP_WORDS=(orlith option auto); COMP_CWORD=2; _orlith; echo "${COMPREPLY[*]}"' completion "$completion")
[ "$completed" = "status devices connect disconnect options option shrink rpc help --help --version
shrink
autograb autorelease autoscroll autoraise" ] || fail "the completion completed: $completed"
orlith=$toolbox_root/usr/local/bin/orlith
out=$(env -u DISPLAY -u ORLITH_HOST_SOCKET timeout 60 "$orlith" --version 2>&1)
[ "$out" = "Orlith Tools for FreeBSD $version ($build_name)" ] ||
    fail "the installed orlith's --version answered \"$out\""
out=$(env -u DISPLAY ORLITH_HOST_SOCKET=$socket timeout 60 "$orlith" status 2>&1)
status=$?
[ "$status" = 0 ] && [ "${out%%$'\n'*}" = "Virtual machine: yes" ] ||
    fail "the installed orlith's status answered \"$out\" with status $status"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "installed and validated: $(cd "$toolbox_root" && find . -type f | wc -l) + $(cd "$demo_root" && find . -type f | wc -l) files"
