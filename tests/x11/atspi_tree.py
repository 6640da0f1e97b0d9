#!/usr/bin/env python3
"""Reads a running program's accessible tree over AT-SPI, as a screen reader does.

  atspi_tree.py dump APP
      Prints the tree of the application named APP as JSON: each object with its role, name, description,
      states, action names, value (current, minimum, maximum, when it has the Value interface), text
      and caret offset (when it has the Text interface) and children. {"apps": [...], "tree": null}
      when APP is not there.
  atspi_tree.py action APP ROLE NAME ACTION
      Does the named action of the first object (depth first) with that role and name; prints
      {"found": bool, "done": bool}.
  atspi_tree.py listen APP SECONDS EVENT...
      Listens for the AT-SPI events named (e.g. "object:state-changed:focused") from APP for at most
      SECONDS: prints {"ready": true} once listening, then one line per event as it is heard, with its
      "type", "role", "name" and "detail1".

Exit status: 0 when the command ran, 2 when pyatspi cannot be imported, 3 when the AT-SPI bus cannot be
reached. Every call on the bus is bounded by libatspi's own time-outs, so nothing here waits for ever.
"""

import json
import sys

try:
    import pyatspi
except ImportError as error:
    print(json.dumps({"error": "pyatspi cannot be imported: %s (Debian package python3-pyatspi)" % error}))
    sys.exit(2)

# Enough for the program's windows; a list longer than this is cut, so a dump stays quick.
MAX_CHILDREN = 400
MAX_TEXT = 2000


def states(acc):
    return sorted(s.value_nick for s in acc.getState().getStates())


def node(acc, depth=0):
    out = {"role": acc.getRoleName(), "name": acc.name or "", "description": acc.description or "",
           "states": states(acc)}
    try:
        action = acc.queryAction()
        out["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    try:
        value = acc.queryValue()
        out["value"] = {"current": value.currentValue, "minimum": value.minimumValue,
                        "maximum": value.maximumValue}
    except NotImplementedError:
        pass
    try:
        text = acc.queryText()
        out["text"] = text.getText(0, min(text.characterCount, MAX_TEXT))
        out["caret"] = text.caretOffset
    except NotImplementedError:
        pass
    children = []
    if depth < 64:
        for i in range(min(acc.childCount, MAX_CHILDREN)):
            child = acc.getChildAtIndex(i)
            if child is not None:
                children.append(node(child, depth + 1))
    out["children"] = children
    return out


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    apps = []
    found = None
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None:
            continue
        apps.append(app.name)
        if found is None and app.name == name:
            found = app
    return apps, found


def find(acc, role, name):
    if acc.getRoleName() == role and (acc.name or "") == name:
        return acc
    for i in range(min(acc.childCount, MAX_CHILDREN)):
        child = acc.getChildAtIndex(i)
        hit = find(child, role, name) if child is not None else None
        if hit is not None:
            return hit
    return None


def listen(app_name, seconds, kinds):
    from gi.repository import GLib

    def on_event(event):
        try:
            source = event.source
            if source.getApplication().name != app_name:
                return
            print(json.dumps({"type": event.type, "role": source.getRoleName(), "name": source.name or "",
                              "detail1": event.detail1}), flush=True)
        except Exception:  # an object gone before it is read
            pass

    for kind in kinds:
        pyatspi.Registry.registerEventListener(on_event, kind)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() or False)
    print(json.dumps({"ready": True}), flush=True)
    pyatspi.Registry.start()


def main(argv):
    if len(argv) == 3 and argv[1] == "dump":
        apps, app = application(argv[2])
        print(json.dumps({"apps": apps, "tree": node(app) if app is not None else None}))
        return 0
    if len(argv) == 6 and argv[1] == "action":
        _, app = application(argv[2])
        target = find(app, argv[3], argv[4]) if app is not None else None
        done = False
        if target is not None:
            action = target.queryAction()
            for i in range(action.nActions):
                if action.getName(i) == argv[5]:
                    done = bool(action.doAction(i))
                    break
        print(json.dumps({"found": target is not None, "done": done}))
        return 0
    if len(argv) >= 5 and argv[1] == "listen":
        listen(argv[2], float(argv[3]), argv[4:])
        return 0
    print(__doc__, file=sys.stderr)
    return 1


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except Exception as error:  # the bus, not the tree: libatspi raises GLib errors when it is missing
        if "GLib" in type(error).__module__ or "dbus" in str(error).lower():
            print(json.dumps({"error": "the AT-SPI bus cannot be reached: %s" % error}))
            sys.exit(3)
        raise
