#!/usr/bin/env python3
# Prints what a screen reader reads of the program over AT-SPI: every
# object of the application named in argv[1], one a line, as
# "ROLE | NAME | STATES" (of the states "visible" and "showing") with two
# spaces of indent per level. Exits 2 while no such application is on the
# accessibility bus.
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

STATES = (("visible", Atspi.StateType.VISIBLE), ("showing", Atspi.StateType.SHOWING))


def walk(node, depth, out):
    states = node.get_state_set()
    shown = " ".join(name for name, state in STATES if states.contains(state))
    out.append(f"{'  ' * depth}{node.get_role_name()} | {node.get_name()} | {shown}")
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1, out)


desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None and app.get_name() == sys.argv[1] and app.get_child_count() > 0:
        lines = []
        walk(app, 0, lines)
        print("\n".join(lines))
        sys.exit(0)
sys.exit(2)
