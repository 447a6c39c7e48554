#!/usr/bin/python3
"""Reads a running program over the accessibility bus (AT-SPI, pyatspi) as a screen reader
does, and prints what it finds, one fact a line, for the test that started it to check.

  atspi_read.py PID table NAME ROW,COL... --after ROW,COL
      the table NAME: "table ROWS COLS", "rowheader ROW NAME", "colheader COL NAME",
      "cell ROW COL ROLE FIRSTCOL EXTENT NAME" for each cell asked for; then "press" (the
      test moves the current cell), "focused ROLE NAME" for the first cell that gains the
      focus after it, and "state ROW COL focused|not" for the cell given after --after.
  atspi_read.py PID window ROLE TITLE
      every object of the window (ROLE as AT-SPI names it: frame, dialog), once it is
      there: "node DEPTH ROLE|NAME|VALUE" ("hidden ..." for one not showing, whose parts
      are left out, as are a table's cells; its column headers as "colheader COL NAME").
Ends with "end"; an error is printed as "error TEXT" and ends with code 1."""

import sys
import time

import pyatspi
from gi.repository import GLib


def say(*parts):
    print(*parts, flush=True)


def find_app(pid, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except GLib.GError:
                pass
        time.sleep(0.2)
    return None


def find(node, pred, depth=0):
    """The first object under node (depth first) that pred accepts; tables are not entered."""
    if node is None or depth > 20:
        return None
    if pred(node):
        return node
    if node.getRole() == pyatspi.ROLE_TABLE:
        return None
    for i in range(node.childCount):
        found = find(node.getChildAtIndex(i), pred, depth + 1)
        if found is not None:
            return found
    return None


def value_of(node):
    try:
        return str(node.queryValue().currentValue)
    except NotImplementedError:
        pass
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return ""


def dump(node, depth=0):
    role = node.getRoleName()
    shown = node.getState().contains(pyatspi.STATE_SHOWING)
    say("node" if shown else "hidden", depth,
        "%s|%s|%s" % (role, node.name, value_of(node).replace("\n", " ")))
    if not shown:
        return  # nothing of it is read
    if node.getRole() == pyatspi.ROLE_TABLE:
        try:
            table = node.queryTable()
        except NotImplementedError:
            table = None  # a composite shown as a table (a calendar): its parts follow
        if table is not None:
            for col in range(table.nColumns):
                # Without rows the header objects cannot be reached (they are asked for
                # through the first row's cells): the description is the header's text.
                header = table.getColumnHeader(col) if table.nRows > 0 else None
                say("colheader", col, header.name if header is not None
                    else table.getColumnDescription(col))
            return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            dump(child, depth + 1)


def read_table(app, name, cells, after):
    node = find(app, lambda n: n.getRole() == pyatspi.ROLE_TABLE and n.name == name)
    if node is None:
        raise LookupError("no table named " + name)
    table = node.queryTable()
    say("table", table.nRows, table.nColumns)
    for row in range(table.nRows):
        say("rowheader", row, table.getRowHeader(row).name)
    for row, col in cells:
        cell = table.getAccessibleAt(row, col)
        first = table.getColumnAtIndex(table.getIndexAt(row, col))
        say("cell", row, col, cell.getRoleName(), first, table.getColumnExtentAt(row, col),
            cell.name)
        say("colheader", col, table.getColumnHeader(col).name)

    focused = []

    def on_event(event):
        src = event.source
        gained = event.type.startswith("focus") or event.detail1 == 1
        if gained and src is not None and src.getRole() == pyatspi.ROLE_TABLE_CELL:
            focused.append((src.getRoleName(), src.name))
            pyatspi.Registry.stop()

    def timeout():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused", "focus:")
    GLib.idle_add(lambda: say("press") and False)
    GLib.timeout_add_seconds(30, timeout)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_event, "object:state-changed:focused", "focus:")
    if not focused:
        raise LookupError("no cell gained the focus")
    say("focused", *focused[0])
    row, col = after
    states = table.getAccessibleAt(row, col).getState()
    say("state", row, col, "focused" if states.contains(pyatspi.STATE_FOCUSED) else "not")


def main(argv):
    pid = int(argv[1])
    app = find_app(pid)
    if app is None:
        raise LookupError("the program is not on the accessibility bus")
    if argv[2] == "table":
        cells = []
        after = None
        args = argv[4:]
        while args:
            arg = args.pop(0)
            if arg == "--after":
                after = tuple(int(x) for x in args.pop(0).split(","))
            else:
                cells.append(tuple(int(x) for x in arg.split(",")))
        read_table(app, argv[3], cells, after)
    elif argv[2] == "window":
        # The window may be opening still.
        window = None
        deadline = time.monotonic() + 30
        while window is None and time.monotonic() < deadline:
            window = find(app, lambda n: n.getRoleName() == argv[3] and n.name == argv[4])
            if window is None:
                time.sleep(0.2)
        if window is None:
            shown = ["%s|%s" % (w.getRoleName(), w.name) for w in app if w is not None]
            raise LookupError("no %s named %s among %s" % (argv[3], argv[4], shown))
        dump(window)
    say("end")


if __name__ == "__main__":
    try:
        main(sys.argv)
    except Exception as error:  # the test prints it as the reason
        say("error", type(error).__name__, error)
        sys.exit(1)
