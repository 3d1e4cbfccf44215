#!/usr/bin/env python3
"""The driver library needs no GTK (nor GDK, GLib): applications that never show a dialog never load
a toolkit. The set-up windows library does need GTK 3."""

import subprocess
import sys


def needed(library):
    dynamic = subprocess.run(["readelf", "-d", library], capture_output=True, text=True, check=True).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines() if "(NEEDED)" in line]


driver, windows = sys.argv[1], sys.argv[2]
toolkit = [name for name in needed(driver) if any(part in name for part in ("gtk", "gdk", "glib", "gobject"))]
if toolkit:
    sys.exit(f"FAIL: the driver needs {toolkit}")
if not any(name.startswith("libgtk-3") for name in needed(windows)):
    sys.exit("FAIL: the set-up windows library does not need GTK 3")
print("the driver needs no toolkit:", ", ".join(needed(driver)))
