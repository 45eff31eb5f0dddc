"""Reads the running setup dialog over AT-SPI, as a screen reader does, and
drives it: switches the sound off, moves the slider and presses "OK". Before
that, with a virtual pad in the program (QM_VIRTUAL_PAD_FIFO, see
tests/support/VirtualPadPreload.cpp), moves the focus down twice with the
pad's D-pad and hears of each focus change, as a screen reader does.

Exits with 1 after listing every check that failed."""
import os
import sys
import time

import pyatspi
from gi.repository import GLib

APPLICATION = "quellmoor-setup"
APPEAR_SECONDS = 30
VIDEO_MODES = ["320x200 ", "320x240 ", "640x400", "640x480 ", "800x600 ", "1024x768"]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def find_application():
    """The program once it has registered with the accessibility bus."""
    deadline = time.monotonic() + APPEAR_SECONDS
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            application = desktop.getChildAtIndex(index)
            if application is not None and application.name == APPLICATION:
                for window in application:
                    if window is not None and window.name:
                        return application
        time.sleep(0.2)
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def by_role(window, role):
    return [node for node in descendants(window) if node.getRole() == role]


def named(nodes, name):
    matches = [node for node in nodes if node.name == name]
    return matches[0] if len(matches) == 1 else None


def states(node):
    return node.getState()


def press(node, action_name):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index).lower() == action_name:
            return action.doAction(index)
    return False


def pad_focus_changes(fifo, status):
    """The names of the controls that took the focus, in turn, while the pad
    pressed down twice."""
    deadline = time.monotonic() + 10
    while not os.path.exists(status) and time.monotonic() < deadline:
        time.sleep(0.1)
    time.sleep(0.7)  # the program looks for new pads twice a second
    focused = []

    def on_focus(event):
        if event.detail1 == 1 and (not focused or focused[-1] != event.source.name):
            focused.append(event.source.name)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    context = GLib.MainContext.default()
    for _ in range(2):
        with open(fifo, "w") as commands:
            commands.write("tap down\n")
        until = time.monotonic() + 1.5
        while time.monotonic() < until:
            while context.iteration(False):
                pass
            time.sleep(0.02)
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    return focused


def main():
    application = find_application()
    if application is None:
        print(f"FAIL: no application {APPLICATION!r} on the accessibility bus "
              f"within {APPEAR_SECONDS} s", file=sys.stderr)
        return 1

    windows = [window for window in application if window is not None]
    check(len(windows) == 1, f"one window, not {len(windows)}")
    window = windows[0]
    check(window.getRole() == pyatspi.ROLE_DIALOG, f"window role is {window.getRoleName()!r}, not dialog")
    check(window.name == "Quellmoor Setup", f"window name is {window.name!r}")

    radios = by_role(window, pyatspi.ROLE_RADIO_BUTTON)
    check([radio.name for radio in radios] == VIDEO_MODES,
          f"video modes are {[radio.name for radio in radios]!r}")
    chosen = [radio.name for radio in radios if states(radio).contains(pyatspi.STATE_CHECKED)]
    check(chosen == ["640x480 "], f"chosen video mode is {chosen!r}, not the default 640x480")

    boxes = by_role(window, pyatspi.ROLE_CHECK_BOX)
    quality = named(boxes, "High quality")
    if check(quality is not None, "no single check box 'High quality' in the tree"):
        check(not states(quality).contains(pyatspi.STATE_SHOWING), "'High quality' is showing")
    mute = named(boxes, "Sound off")
    if check(mute is not None, "no single check box 'Sound off'"):
        check(states(mute).contains(pyatspi.STATE_SHOWING), "'Sound off' is not showing")
        check(not states(mute).contains(pyatspi.STATE_CHECKED), "'Sound off' is checked")

    sliders = by_role(window, pyatspi.ROLE_SLIDER)
    # The slider takes its name from its frame's caption, " Mouse Speed ".
    slider = named(sliders, " Mouse Speed ")
    if check(slider is not None, f"no single slider ' Mouse Speed ' in {[s.name for s in sliders]!r}"):
        value = slider.queryValue()
        check((value.minimumValue, value.currentValue, value.maximumValue) == (0, 5, 10),
              f"slider minimum, value, maximum are "
              f"{(value.minimumValue, value.currentValue, value.maximumValue)}, not (0, 5, 10)")

    buttons = by_role(window, pyatspi.ROLE_PUSH_BUTTON)
    ok = named(buttons, "OK")
    check(ok is not None, "no single button 'OK'")
    check(named(buttons, "Cancel") is not None, "no single button 'Cancel'")

    if failures:
        for failure in failures:
            print(f"FAIL: {failure}", file=sys.stderr)
        return 1

    fifo = os.environ.get("QM_VIRTUAL_PAD_FIFO")
    if fifo:
        heard = pad_focus_changes(fifo, os.environ["QM_VIRTUAL_PAD_STATUS"])
        check(heard == [" Mouse Speed ", "Sound off"],
              f"the pad's focus changes were heard as {heard!r}, not the slider, then 'Sound off'")

    # Drive the dialog as an assistive tool does, then "OK" saves.
    check(press(mute, "toggle") or press(mute, "press"), "'Sound off' has no toggle action")
    slider.queryValue().currentValue = 7
    check(press(ok, "press"), "'OK' has no press action")
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    return 1 if failures else 0


sys.exit(main())
