#!/usr/bin/python3
"""A status-area host for the road suite: owns org.kde.StatusNotifierWatcher on the session bus,
says a host is registered, and prints each item that registers, one line each ("item SERVICE
PATH"), flushed. Runs until it is ended by its pid.

Usage: status_notifier_watcher.py
"""

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

items = []


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "RegisterStatusNotifierItem":
        service = parameters.unpack()[0]
        # An item names either its bus name (the object at /StatusNotifierItem) or a path on the
        # caller's connection.
        if service.startswith("/"):
            bus, item_path = sender, service
        else:
            bus, item_path = service, "/StatusNotifierItem"
        items.append(bus + item_path)
        print(f"item {bus} {item_path}", flush=True)
        connection.emit_signal(None, path, interface, "StatusNotifierItemRegistered", GLib.Variant("(s)", (bus + item_path,)))
    invocation.return_value(None)


def on_property(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    if name == "ProtocolVersion":
        return GLib.Variant("i", 0)
    return None


def main():
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    loop = GLib.MainLoop()

    def on_bus(connection, name):
        connection.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_property, None)

    def on_name(connection, name):
        print("watcher ready", flush=True)

    def on_lost(connection, name):
        print("watcher lost its name", flush=True)
        loop.quit()

    Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE, on_bus, on_name,
                     on_lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
