#!/usr/bin/python3
# A screen-reader user's walk through the running window program, by keyboard
# only (xdotool keys), listening to the AT-SPI events a screen reader hears:
#  - home page: the arrows choose the wireless mouse's card, Enter opens it;
#  - buttons page: Tab reaches the button list, Down moves to the third
#    button (each move is heard), its name and function are read; Tab reaches
#    the function list that offers "Middle click", the arrows choose it, and
#    the button list's item is heard and read with its new function;
#  - DPI page: the arrows in the tab column choose the DPI tab, Tab reaches the
#    DPI stages, an arrow makes the next stage active and it is heard as
#    "Stage N, ... DPI, active".
# Every change must come with its event: a change that a screen reader would
# not hear fails the walk.
import re
import subprocess
import sys
import time

import pyatspi

from atspi_app import find_app
from gi.repository import GLib

events = []


def on_event(e):
    try:
        events.append((e.type, e.source.getRoleName(), e.source.name, e.detail1, e.source))
    except Exception:
        pass


def pump(seconds):
    end = time.time() + seconds
    ctx = GLib.MainContext.default()
    while time.time() < end:
        while ctx.pending():
            ctx.iteration(False)
        time.sleep(0.02)


def key(name):
    subprocess.run(["xdotool", "key", name], check=False)


def heard(pred, seconds=8):
    """The first event since the last key that `pred` accepts, else None."""
    end = time.time() + seconds
    while time.time() < end:
        pump(0.05)
        for ev in events:
            if pred(ev):
                return ev
    return None


def press(name, pred, what):
    """Presses key `name` and waits for an event `pred` accepts; fails loudly without one."""
    del events[:]
    key(name)
    ev = heard(pred)
    if ev is None:
        print("FAIL: %s: no event after %s; heard %s" % (what, name, [e[:4] for e in events[-8:]]))
        sys.exit(1)
    return ev


def shown(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def walk(node, pred, out):
    try:
        if not shown(node):
            return
        if pred(node):
            out.append(node)
        for child in node:
            walk(child, pred, out)
    except Exception:
        return


def find(app, pred):
    out = []
    walk(app, pred, out)
    return out[0] if out else None


def items(node):
    return [c for c in node]


def is_focused(node):
    try:
        return node.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:
        return False


def focused_control(app):
    """The control that has the keyboard focus (not one of its items)."""
    def first(node):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return node
            if node.getRoleName() in ("list", "combo box", "page tab list"):
                return None  # items only; their control would have had it
            for child in node:
                f = first(child)
                if f is not None:
                    return f
        except Exception:
            pass
        return None
    return first(app)


def tab_to(app, pred, what, limit=90):
    """Presses Tab until the focused control is one `pred` accepts."""
    f = focused_control(app)
    for _ in range(limit):
        try:
            if f is not None and pred(f):
                return f
        except Exception:
            pass
        del events[:]
        key("Tab")
        ev = heard(lambda ev: ev[0].startswith("object:state-changed:focused") and ev[3] == 1 and
                   ev[1] not in ("list item", "radio button", "page tab"), 3)
        f = ev[4] if ev is not None else focused_control(app)
    print("FAIL: Tab never reached %s" % what)
    sys.exit(1)


def selected_index(node, checked=False):
    state = pyatspi.STATE_CHECKED if checked else pyatspi.STATE_SELECTED
    for i, c in enumerate(node):
        if c.getState().contains(state):
            return i
    return -1


def focus_on(name):
    return lambda ev: ev[0].startswith("object:state-changed:focused") and ev[3] == 1 and ev[2] == name


def renamed(role, pred):
    """A new name of an item of `role` that `pred` accepts."""
    return lambda ev: ev[0].startswith("object:property-change:accessible-name") and ev[1] == role and pred(ev[2] or "")


app = find_app()
if app is None:
    print("the program is not on the accessibility bus")
    sys.exit(1)
pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused", "object:state-changed:checked",
                                       "object:state-changed:selected", "object:property-change:accessible-name",
                                       "object:property-change:accessible-value")
subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Rodent$", "windowfocus", "--sync"], check=False)
pump(1.0)

# Home: the device cards, each an item; the arrows choose the wireless mouse, Enter opens it.
cards = tab_to(app, lambda n: n.getRoleName() == "list" and any(c.name == "Rodent Pro Wireless" for c in n),
               "the device cards")
target = [c.name for c in cards].index("Rodent Pro Wireless")
for _ in range(len(items(cards))):
    current = selected_index(cards)
    if current == target:
        break
    press("Down" if current < target else "Up", lambda ev: ev[0].startswith("object:state-changed:selected"),
          "moving between the device cards")
key("Return")


def button_list_of(app):
    return find(app, lambda n: n.getRoleName() == "list" and n.childCount > 2 and
                all(c.getRoleName() == "list item" and ": " in c.name for c in n))


buttons = None
for _ in range(100):
    pump(0.1)
    buttons = button_list_of(app)
    if buttons is not None:
        break
if buttons is None:
    print("FAIL: no button list with named items and functions on the buttons page")
    sys.exit(1)
print("buttons page, the button list as a screen reader reads it:")
for c in buttons:
    print("  %s (%s)" % (c.name, c.description))

# Tab to the button list, then Down to the third button: each move is heard.
buttons = tab_to(app, lambda n: n.getRoleName() == "list" and n.childCount > 2 and ": " in n[0].name,
                 "the button list")
while selected_index(buttons) < 2:
    nxt = selected_index(buttons) + 1
    press("Down", focus_on(buttons[nxt].name), "moving to button %d" % (nxt + 1))
third = buttons[2]
if not is_focused(third) or third.description != "3 of %d" % buttons.childCount:
    print("FAIL: the third button is not focused or not placed: %r %r" % (third.name, third.description))
    sys.exit(1)
button, function = third.name.split(": ", 1)
print("third button: %s, function: %s" % (button, function))

# The functions: Tab to the list offering "Middle click", the arrows choose it.
functions = tab_to(app, lambda n: n.getRoleName() == "combo box" and any(c.name == "Middle click" for c in n),
                   "the function list with Middle click")
target = [c.name for c in functions].index("Middle click")
if selected_index(functions) == target or function == "Middle click":
    # It does that already: first another function, which must be heard too.
    other = target + 1 if target + 1 < functions.childCount else target - 1
    while selected_index(functions) != other:
        press("Down" if selected_index(functions) < other else "Up",
              lambda ev: ev[1] == "combo box" and ev[0].endswith("accessible-name"), "moving in the function list")
    if heard(renamed("list item", lambda n: n == button + ": " + functions[other].name)) is None:
        print("FAIL: choosing %s for %s was not heard" % (functions[other].name, button))
        sys.exit(1)
    print("third button now: %s" % third.name)
for _ in range(functions.childCount + 1):
    current = selected_index(functions)
    if current == target:
        break
    press("Down" if current < target else "Up", lambda ev: ev[1] == "combo box" and ev[0].endswith("accessible-name"),
          "moving in the function list")
if selected_index(functions) != target:
    print("FAIL: the function list did not reach Middle click")
    sys.exit(1)
# The button list's third item is heard with its new function, and reads it.
if heard(renamed("list item", lambda n: n == button + ": Middle click")) is None:
    print("FAIL: choosing Middle click for %s was not heard; heard %s" % (button, [e[:4] for e in events[-8:]]))
    sys.exit(1)
if third.name != button + ": Middle click":
    print("FAIL: the third button reads %r" % third.name)
    sys.exit(1)
print("third button now: %s" % third.name)

# The DPI page: the tab column's arrows choose the DPI tab, each tab is heard.
tabs = tab_to(app, lambda n: n.getRoleName() == "page tab list", "the tab column")
names = [c.name for c in tabs]
target = names.index("DPI")
while selected_index(tabs) != target:
    nxt = selected_index(tabs) + (1 if selected_index(tabs) < target else -1)
    press("Down" if nxt > selected_index(tabs) else "Up", focus_on(names[nxt]), "moving to the %s tab" % names[nxt])
stages = tab_to(app, lambda n: n.getRoleName() == "list" and n.childCount > 1 and
                all(c.getRoleName() == "radio button" for c in n), "the DPI stages")
active = selected_index(stages, checked=True)
print("DPI stages: " + "; ".join(c.name for c in stages))
nxt = active + 1 if active + 1 < stages.childCount else active - 1
now_active = re.compile(r"Stage %d, \d+ DPI, active" % (nxt + 1))
ev = press("Right" if nxt > active else "Left",
           lambda ev: ev[0].startswith("object:state-changed:focused") and ev[3] == 1 and
           now_active.fullmatch(ev[2] or "") is not None, "making stage %d active" % (nxt + 1))
print("heard: " + ev[2])
if heard(renamed("radio button", lambda n: re.fullmatch(r"Stage %d, \d+ DPI" % (active + 1), n) is not None)) is None:
    print("FAIL: the stage that is no longer active was not heard")
    sys.exit(1)
if selected_index(stages, checked=True) != nxt:
    print("FAIL: stage %d is not checked" % (nxt + 1))
    sys.exit(1)
print("the keyboard walk was heard at every step")
