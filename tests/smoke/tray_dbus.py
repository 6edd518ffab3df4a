#!/usr/bin/env python3
"""The menu-bar item seen from the desktop's side.

Run inside a private session bus and an X server:
    dbus-run-session -- xvfb-run -a /usr/bin/python3 tray_dbus.py PATH_TO_CALDERIX

Plays the StatusNotifier watcher (the part of a desktop panel that collects tray items),
starts the program, waits for its item to register, reads the item's menu over D-Bus
(com.canonical.dbusmenu), clicks "Quit Calderix" and expects the program to end with
status 0. Exits 77 (skipped) when the program has not been built.
"""
import os
import subprocess
import sys
import tempfile

program = sys.argv[1] if len(sys.argv) > 1 else ""
if not program or not os.access(program, os.X_OK):
    print("calderix is not built; skipping")
    sys.exit(77)

import dbus  # noqa: E402
import dbus.mainloop.glib  # noqa: E402
import dbus.service  # noqa: E402
from gi.repository import GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
TIMEOUT_S = 60

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
loop = GLib.MainLoop()
state = {"item": None, "result": None, "menu_labels": None}


def fail(message):
    state["result"] = message
    loop.quit()


class Watcher(dbus.service.Object):
    def __init__(self):
        self.items = []
        super().__init__(dbus.service.BusName(WATCHER, bus), "/StatusNotifierWatcher")

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        path = service if service.startswith("/") else "/StatusNotifierItem"
        owner = sender if service.startswith("/") else service
        self.items.append(owner + path)
        state["item"] = (owner, path)
        self.StatusNotifierItemRegistered(owner + path)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def props(self):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": True, "ProtocolVersion": dbus.Int32(0)}

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.props()[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props()


watcher = Watcher()
home = tempfile.mkdtemp(prefix="calderix-tray-")
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
           XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"))
proc = subprocess.Popen([program], env=env)


def walk(layout, found):
    item_id, props, children = layout
    label = str(props.get("label", ""))
    found.append((int(item_id), label.replace("_", ""), bool(props.get("enabled", True))))
    for child in children:
        walk(child, found)


def step():
    if proc.poll() is not None and state["menu_labels"] is None:
        fail(f"the program ended early with status {proc.returncode}")
        return False
    if not state["item"]:
        return True
    owner, path = state["item"]
    try:
        item = bus.get_object(owner, path)
        menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
        tooltip_title = item.Get("org.kde.StatusNotifierItem", "Title", dbus_interface=dbus.PROPERTIES_IFACE)
        menu = bus.get_object(owner, menu_path)
        _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface="com.canonical.dbusmenu")
    except dbus.DBusException:
        return True  # not exported yet
    found = []
    walk(layout, found)
    labels = [label for _, label, _ in found]
    if "Quit Calderix" not in labels:
        return True
    state["menu_labels"] = labels
    for expected in ("Tunnels for other apps · 0 of 6 sessions", "Open Calderix", "Hide Calderix"):
        if expected not in labels:
            fail(f"menu lacks {expected!r}: {labels}")
            return False
    if str(tooltip_title) != "Calderix":
        fail(f"item title is {tooltip_title!r}")
        return False
    quit_id = next(i for i, label, _ in found if label == "Quit Calderix")
    menu.Event(dbus.Int32(quit_id), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
               dbus_interface="com.canonical.dbusmenu")
    GLib.timeout_add(100, wait_exit)
    return False


def wait_exit():
    code = proc.poll()
    if code is None:
        return True
    state["result"] = "ok" if code == 0 else f"the program ended with status {code} after Quit"
    loop.quit()
    return False


GLib.timeout_add(100, step)
GLib.timeout_add_seconds(TIMEOUT_S, lambda: fail(
    "timed out: " + ("no item registered" if not state["item"] else
                     "menu never showed Quit" if state["menu_labels"] is None else "Quit did not end the program")))
loop.run()
if proc.poll() is None:
    proc.kill()
    proc.wait()
if state["result"] != "ok":
    print(f"FAIL: {state['result']}", file=sys.stderr)
    sys.exit(1)
print("menu read over D-Bus:", state["menu_labels"])
