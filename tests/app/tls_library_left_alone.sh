#!/usr/bin/env bash
# GnuTLS comes into the program only with the HTTP library's RTMP support; the
# program asks it not to set itself up at start. With its logging on, a GnuTLS
# that sets itself up says so on stderr ("Enabled GnuTLS ... logging").
#   tests/app/tls_library_left_alone.sh PROGRAM
set -euo pipefail
program=$1
libraries=$(ldd "$program")
if ! grep -q 'libgnutls\.so' <<<"$libraries"; then
    echo "GnuTLS is not in the program's libraries here: nothing to check"
    exit 77
fi
said=$(GNUTLS_DEBUG_LEVEL=2 "$program" --help 2>&1 >/dev/null)
if grep -q 'gnutls\[' <<<"$said"; then
    echo "GnuTLS set itself up at the program's start:" >&2
    echo "$said" | grep 'gnutls\[' | head -5 >&2
    exit 1
fi
echo "GnuTLS is loaded and was not set up at start"
