#!/usr/bin/python3
# Walks the running window program's accessibility tree (AT-SPI): every
# control that is shown and can take the keyboard focus must have a name, and
# pressing Tab as often as there are such controls must visit each of them.
import subprocess
import sys
import time

import pyatspi

from atspi_app import find_app


def focusable(node, out):
    try:
        states = node.getState()
        shown = states.contains(pyatspi.STATE_SHOWING)
        if not shown:
            return
        if states.contains(pyatspi.STATE_FOCUSABLE) and states.contains(pyatspi.STATE_ENABLED):
            out.append(node)
        if node.getRoleName() in ("list", "combo box", "page tab list"):
            return  # its items take the focus with it, not by Tab
        for child in node:
            focusable(child, out)
    except Exception:
        return


def focused(node):
    try:
        if node.getState().contains(pyatspi.STATE_FOCUSED):
            return node
        for child in node:
            f = focused(child)
            if f is not None:
                return f
    except Exception:
        pass
    return None


def describe(node):
    return "%s %r" % (node.getRoleName(), node.name)


def press(app, role, name):
    """Presses the shown control of `role` named `name` through its action."""
    controls = []
    focusable(app, controls)
    for c in controls:
        if c.getRoleName() == role and c.name == name:
            action = c.queryAction()
            for i in range(action.nActions):
                if action.getName(i) in ("press", "Press", "click"):
                    before = [describe(x) for x in controls]
                    action.doAction(i)
                    # Until the page has changed (a busy machine may take a while).
                    for _ in range(50):
                        time.sleep(0.1)
                        now = []
                        focusable(app, now)
                        if [describe(x) for x in now] != before:
                            break
                    time.sleep(0.3)
                    return True
    print("no %s %r to press" % (role, name))
    return False


def check_page(app, page):
    """True when every focusable control of the shown page has a name and Tab visits them all."""
    controls = []
    focusable(app, controls)
    print("%s: %d controls take the keyboard focus" % (page, len(controls)))
    if not controls:
        return False
    nameless = [describe(c) for c in controls if not c.name.strip()]
    for n in nameless:
        print("  no name: " + n)
    visited = set()
    last = None
    for _ in range(len(controls)):
        subprocess.run(["xdotool", "key", "Tab"], check=False)
        # Until the focus has moved (a busy machine may take a while).
        key = None
        for _ in range(40):
            time.sleep(0.05)
            f = focused(app)
            if f is None:
                continue
            e = f.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            key = (f.getRoleName(), f.name, e.x, e.y)
            if key != last:
                break
        if key is not None:
            visited.add(key)
            last = key
    missed = len(controls) - len(visited)
    if missed > 0:
        print("  Tab missed %d of them" % missed)
    return not nameless and missed <= 0


app = find_app()
if app is None:
    print("the program is not on the accessibility bus")
    sys.exit(1)
# Without a window manager nothing gives the window the keyboard: do it here.
subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Rodent$", "windowfocus", "--sync"], check=False)
time.sleep(0.3)
ok = check_page(app, "home")
# The settings page, through the settings button's press action (English texts).
if press(app, "push button", "Settings"):
    ok = check_page(app, "settings") and ok
else:
    ok = False
# A device page: back home, then the wireless mouse's card opens its buttons page.
if press(app, "push button", "Back") and press(app, "list", "Rodent Pro Wireless"):
    ok = check_page(app, "buttons") and ok
else:
    ok = False
sys.exit(0 if ok else 1)
