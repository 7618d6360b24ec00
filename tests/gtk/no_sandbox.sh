#!/usr/bin/env bash
# Runs a scenario on the gtk backend on a machine where WebKit's sandbox
# cannot start: in a mount namespace of its own, /usr/bin/bwrap is an empty
# file nobody may run, as where bubblewrap is not installed.
#
#   no_sandbox.sh BUILD_DIR SCENARIO.scn [SCREENSHOT_DIR]
#
# Exits 77 (skipped) where no mount namespace can be had (neither root nor
# user namespaces).
set -u
here=$(cd "$(dirname "$0")" && pwd)
blank=$(mktemp /tmp/ldx-no-bwrap.XXXXXX)
trap 'rm -f "$blank"' EXIT
chmod 0644 "$blank"
hide='mount --bind "$0" /usr/bin/bwrap && exec bash "$@"'
for how in "--mount" "--user --map-root-user --mount"; do
    # shellcheck disable=SC2086
    if unshare $how --propagation private -- bash -c "$hide" "$blank" -c true 2>/dev/null; then
        unset WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS
        # shellcheck disable=SC2086
        unshare $how --propagation private -- bash -c "$hide" "$blank" \
            "$here/../../scripts/run-scenario-gtk.sh" "$@"
        exit $?
    fi
done
echo "no mount namespace to hide bubblewrap in (needs root or user namespaces): skipped"
exit 77
