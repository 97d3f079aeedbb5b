#!/usr/bin/python3
"""How long the window's thread is held, measured from outside the program.

Asks the running pelimorvant-config, over the accessibility bus, for the extents of its state text every
10 ms; the window's own thread answers, so the time an answer takes is the time that thread was held.
Prints the share of answers over 50 ms, the 99th percentile and the longest, in ms.

  window_probe.py wait-connected             until the state text shows the device's state
  window_probe.py left STATE SECONDS         exit 0 once the state text is no longer STATE
  window_probe.py focus BUTTON SECONDS       exit 0 once the push button BUTTON has the keyboard focus
  window_probe.py probe SECONDS [--send-every S]
  window_probe.py click NAME                 a push button's centre, for xdotool ("x y")
"""
import sys
import time

import pyatspi

PERIOD_S = 0.010
APP_NAME = "pelimorvant-config"


def find_app(timeout_s=20.0):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == APP_NAME:
                return app
        time.sleep(0.1)
    raise SystemExit("window_probe: %s is not on the accessibility bus" % APP_NAME)


def find(root, predicate):
    """The first accessible under root (depth first) for which predicate holds."""
    stack = [root]
    while stack:
        node = stack.pop()
        try:
            if predicate(node):
                return node
            stack.extend(node.getChildAtIndex(i) for i in reversed(range(node.childCount)))
        except Exception:
            continue
    return None


def state_text(app):
    # The label right of "State:": the one whose text is one of the state texts.
    states = ("Select COM port...", "Connecting...", "Connected!", "OK", "Disconnected!")
    node = find(app, lambda n: n.getRoleName() == "label" and (n.name in states or n.name.startswith("Error E")))
    if node is None:
        raise SystemExit("window_probe: no state text found")
    return node


def wait_left(app, state, timeout_s):
    """Whether the state text leaves `state` within timeout_s."""
    label = state_text(app)
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        if label.name != state:
            return True
        time.sleep(0.02)
    return False


def wait_focus(app, name, timeout_s):
    """Whether the push button `name` has the keyboard focus within timeout_s."""
    button = find(app, lambda n: n.getRoleName() == "push button" and n.name == name)
    deadline = time.monotonic() + timeout_s
    while button is not None and time.monotonic() < deadline:
        if button.getState().contains(pyatspi.STATE_FOCUSED):
            return True
        time.sleep(0.02)
    return False


def wait_connected(app, timeout_s=60.0):
    label = state_text(app)
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        name = label.name
        if name == "OK" or name.startswith("Error E"):
            return
        time.sleep(0.05)
    raise SystemExit("window_probe: not connected within %d s (state: %s)" % (timeout_s, label.name))


def centre(app, name):
    button = find(app, lambda n: n.getRoleName() == "push button" and n.name == name)
    if button is None:
        raise SystemExit("window_probe: no button %r" % name)
    e = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x + e.width // 2, e.y + e.height // 2


def probe(app, seconds):
    component = state_text(app).queryComponent()
    delays = []
    unanswered = 0  # the accessibility library gave up waiting (its own time-out): counted as that long
    next_at = time.monotonic()
    end = next_at + seconds
    while time.monotonic() < end:
        asked = time.monotonic()
        try:
            component.getExtents(pyatspi.DESKTOP_COORDS)
        except Exception:
            unanswered += 1
        delays.append((time.monotonic() - asked) * 1000.0)
        next_at = max(next_at + PERIOD_S, time.monotonic() - PERIOD_S)
        time.sleep(max(0.0, next_at - time.monotonic()))
    delays.sort()
    over = sum(1 for d in delays if d > 50.0)
    p99 = delays[max(0, int(len(delays) * 0.99 + 0.999999) - 1)]
    longest = ("%.1f" % delays[-1]) if unanswered == 0 else (">%.0f" % delays[-1])
    print("answers %d over50 %.1f%% p99 %.1f max %s unanswered %d"
          % (len(delays), 100.0 * over / len(delays), p99, longest, unanswered))


def main():
    app = find_app()
    if sys.argv[1] == "wait-connected":
        wait_connected(app)
    elif sys.argv[1] == "focus":
        sys.exit(0 if wait_focus(app, sys.argv[2], float(sys.argv[3])) else 1)
    elif sys.argv[1] == "left":
        sys.exit(0 if wait_left(app, sys.argv[2], float(sys.argv[3])) else 1)
    elif sys.argv[1] == "probe":
        probe(app, float(sys.argv[2]))
    elif sys.argv[1] == "click":
        print("%d %d" % centre(app, sys.argv[2]))


if __name__ == "__main__":
    main()
