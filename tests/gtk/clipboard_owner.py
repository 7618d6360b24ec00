#!/usr/bin/python3
"""Holds a picture on the clipboard the way a screenshot tool does after a
capture: another program owns the CLIPBOARD selection and offers the PNG's
bytes as image/png, with no text beside it.

    clipboard_owner.py PICTURE.png

Prints "ready" once it owns the selection and "served" each time a program
reads the picture. Ends when its standard input closes, when another program
takes the selection, or after a minute at most, so a test that fails on the
way leaves nothing behind.
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

LIFETIME_S = 60


def main():
    with open(sys.argv[1], "rb") as f:
        picture = f.read()
    clipboard = Gdk.Atom.intern("CLIPBOARD", False)
    png = Gdk.Atom.intern("image/png", False)
    # A selection needs a window of its own on the server; an invisible one
    # is realised at once and never shown.
    owner = Gtk.Invisible()

    def serve(_widget, data, _info, _time):
        if data.get_target() == png:
            data.set(png, 8, picture)
            print("served", flush=True)

    owner.connect("selection-get", serve)
    owner.connect("selection-clear-event", lambda *_: Gtk.main_quit())
    Gtk.selection_add_target(owner, clipboard, png, 0)
    if not Gtk.selection_owner_set(owner, clipboard, Gdk.CURRENT_TIME):
        print("cannot own the clipboard", file=sys.stderr)
        return 1
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, lambda *_: Gtk.main_quit())
    GLib.timeout_add_seconds(LIFETIME_S, Gtk.main_quit)
    print("ready", flush=True)
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
