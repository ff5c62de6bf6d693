#!/usr/bin/python3
"""Reads the reader's window as a screen reader does, through AT-SPI, and checks that every tool
bar button and every tab of the guide is there by its name, with the right role and a press
action, and that a pressed tab is told of as selected; prints the tree's buttons and tabs. Runs
inside a session bus and a virtual screen (ScreenReaderCheck.sh sets them up).

    ScreenReaderTree.py QBV BOOK
"""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

# The guide's language table names its buttons and tabs.
BUTTONS = ["Back", "Forward", "Start page", "Print…", "Larger text", "Smaller text", "About"]
TABS = ["Contents", "Index", "Search"]
BUTTON_ROLES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON}


def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def find_app(pid, deadline):
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    return None


def main():
    qbv, book = sys.argv[1], sys.argv[2]
    env = dict(os.environ, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QPA_PLATFORM="xcb")
    with tempfile.TemporaryDirectory() as runtime:
        # A folder of its own for the single-instance socket: another reader of this user
        # must not take the book over.
        os.chmod(runtime, 0o700)
        env["XDG_RUNTIME_DIR"] = runtime
        reader = subprocess.Popen([qbv, book], env=env)
        try:
            app = find_app(reader.pid, time.monotonic() + 60)
            if app is None:
                print("FAIL: the reader never showed up on the accessibility bus", file=sys.stderr)
                return 1
            # The pane and the tool bar are filled once the book is open.
            found = {}
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                found = {}
                for node, depth in walk(app):
                    found.setdefault((node.getRole(), node.name), (node, depth))
                if all(any((r, n) in found for r in BUTTON_ROLES) for n in BUTTONS) and all(
                        (pyatspi.ROLE_PAGE_TAB, n) in found for n in TABS):
                    break
                time.sleep(0.2)
            failures = 0
            for name in BUTTONS:
                hits = [found[(r, name)] for r in BUTTON_ROLES if (r, name) in found]
                if not hits:
                    print("FAIL: no button named %r" % name, file=sys.stderr)
                    failures += 1
                    continue
                node = hits[0][0]
                print("%-14s %-16r actions=%s" % (node.getRoleName(), name, actions(node)))
                if not any(a.lower() == "press" for a in actions(node)):
                    print("FAIL: button %r has no press action" % name, file=sys.stderr)
                    failures += 1
            for name in TABS:
                if (pyatspi.ROLE_PAGE_TAB, name) not in found:
                    print("FAIL: no tab named %r" % name, file=sys.stderr)
                    failures += 1
                    continue
                node = found[(pyatspi.ROLE_PAGE_TAB, name)][0]
                parent = node.parent
                print("%-14s %-16r actions=%s in %s" % (node.getRoleName(), name, actions(node),
                                                          parent.getRoleName()))
                if parent.getRole() != pyatspi.ROLE_PAGE_TAB_LIST:
                    print("FAIL: tab %r is not in a tab list" % name, file=sys.stderr)
                    failures += 1
            # Pressing a tab as a screen reader does shows its page: the tab becomes the selected
            # one, and the reader is told so by an event, as it is of a tab bar's tab.
            if (pyatspi.ROLE_PAGE_TAB, TABS[-1]) in found:
                tab = found[(pyatspi.ROLE_PAGE_TAB, TABS[-1])][0]
                told = []

                def listen(event):
                    if event.detail1 == 1 and event.source is not None:
                        told.append(event.source.name)

                pyatspi.Registry.registerEventListener(listen, "object:state-changed:selected")
                tab.queryAction().doAction(0)
                context = GLib.MainContext.default()
                deadline = time.monotonic() + 10
                while time.monotonic() < deadline and not (
                        tab.getState().contains(pyatspi.STATE_SELECTED) and TABS[-1] in told):
                    while context.iteration(False):
                        pass
                    time.sleep(0.05)
                pyatspi.Registry.deregisterEventListener(listen, "object:state-changed:selected")
                if not tab.getState().contains(pyatspi.STATE_SELECTED):
                    print("FAIL: pressing the tab %r did not select it" % TABS[-1], file=sys.stderr)
                    failures += 1
                if TABS[-1] not in told:
                    print("FAIL: no event told that the tab %r was selected (told: %s)"
                          % (TABS[-1], told), file=sys.stderr)
                    failures += 1
                else:
                    print("event          'selected' on tab %r" % TABS[-1])
            for role, label in ((pyatspi.ROLE_TEXT, "edit"), (pyatspi.ROLE_LIST, "list")):
                for (r, name), (node, _) in sorted(found.items(), key=lambda kv: str(kv[0])):
                    if r == role:
                        print("%-14s %r" % (node.getRoleName(), name))
                        if not name:
                            print("FAIL: a nameless %s" % label, file=sys.stderr)
                            failures += 1
            return 1 if failures else 0
        finally:
            reader.kill()
            reader.wait()


if __name__ == "__main__":
    sys.exit(main())
