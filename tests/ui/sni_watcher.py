#!/usr/bin/python3
"""A StatusNotifierWatcher with a host, as KDE Plasma, GNOME's AppIndicator extension and
other desktops run one on their session bus, for tests of the program's tray icon.

It owns org.kde.StatusNotifierWatcher on the session bus (DBUS_SESSION_BUS_ADDRESS),
reports a host as registered and keeps the items that register. Qt reads the properties
through introspection, so they are published there (Gio does that from the interface
description). Prints "ready" once it owns the name and "item SERVICE" for every item that
registers, one line each; ends on SIGTERM or when standard input closes.
"""
import signal
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg name="service" type="s" direction="in"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg name="service" type="s" direction="in"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""
NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"

items = []
loop = GLib.MainLoop()


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        # An item may name itself by an object path; its bus name is then the sender's.
        if service.startswith("/"):
            service = sender
        if service not in items:
            items.append(service)
        connection.emit_signal(None, PATH, NAME, "StatusNotifierItemRegistered",
                               GLib.Variant("(s)", (service,)))
        print("item", service, flush=True)
    invocation.return_value(None)


def on_get_property(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    if name == "ProtocolVersion":
        return GLib.Variant("i", 0)
    return None


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object(PATH, info, on_call, on_get_property, None)


def on_name(connection, name):
    print("ready", flush=True)


def on_lost(connection, name):
    print("the name", name, "is taken or the bus is gone", file=sys.stderr, flush=True)
    loop.quit()


def on_stdin(channel, condition):
    if condition & (GLib.IO_HUP | GLib.IO_ERR) or not channel.readline():
        loop.quit()
        return False
    return True


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, on_stdin)
loop.run()
