"""The game's window read through the accessibility interface (AT-SPI)."""

import re

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402 (the version comes first)

from desktop.steps import STEP_TIMEOUT_S, wait_until  # noqa: E402


class Node:
    def __init__(self, obj, role, name, description, states, parent):
        self.obj, self.role, self.name, self.description = obj, role, name, description
        self.states, self.parent = states, parent

    def text(self):
        try:
            return self.obj.get_text(0, -1)
        except GLib.Error:  # gone since the reading
            return None

    def centre(self):
        x, y, width, height = self.extents()
        return x + width // 2, y + height // 2

    def extents(self):
        """x, y, width, height on the screen."""
        box = self.obj.get_extents(Atspi.CoordType.SCREEN)  # window-relative ones are unreliable
        return box.x, box.y, box.width, box.height

    def __repr__(self):
        states = ",".join(sorted(self.states & {"focused", "active", "enabled"}))
        return f"{self.role} {self.name!r} {self.description!r} [{states}]"


class View:
    """One reading of the whole accessible tree of the game."""

    def __init__(self, nodes):
        self.nodes = nodes

    def labelled(self, description):
        # The window's labels carry their meaning in their description and,
        # in Qt 6.4, their caption as their name.
        for node in self.nodes:
            if node.role == "label" and node.description == description:
                return node.name
        return None

    def find(self, role, name=None, within=None):
        for node in self.nodes:
            if node.role == role and (name is None or node.name == name) \
                    and (within is None or self.inside(node, within)):
                return node
        return None

    def answer_box(self):
        # The answer box is named after the question it waits for.
        for node in self.nodes:
            if node.role == "text" and re.fullmatch(r"6 per [0-9]", node.name or ""):
                return node
        return None

    def next_button(self):
        # Nuovo calcolo is named for the ear after the verdict it stands beside:
        # the button on the window's surface (a tool bar to a reader) that is
        # neither Exit nor Command1.
        for node in self.nodes:
            if node.role == "push button" and node.name not in ("Exit", "Command1") \
                    and node.parent is not None and node.parent.role == "tool bar":
                return node
        return None

    @staticmethod
    def inside(node, ancestor):
        while node is not None:
            if node is ancestor:
                return True
            node = node.parent
        return False

    def box_with(self, role, text):
        """An active box (message box: "alert", input box: "dialog") showing text."""
        for box in self.nodes:
            if box.role == role and "active" in box.states \
                    and self.find("label", text, within=box):
                return box
        return None

    def __str__(self):
        return "\n".join(repr(node) for node in self.nodes)


class Screen:
    def __init__(self, pid):
        Atspi.set_timeout(3000, 15000)  # no D-Bus call may hang the test
        self.desktop = Atspi.get_desktop(0)
        self.desktop.set_cache_mask(Atspi.Cache.NONE)  # every reading comes fresh
        self.pid = pid
        self.app = None

    def _application(self):
        for i in range(self.desktop.get_child_count()):
            app = self.desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == self.pid:
                    return app
            except GLib.Error:  # an application that is going away
                continue
        return None

    def read(self):
        """The current view, or None while the game is not on the bus."""
        try:
            if self.app is None:
                self.app = self._application()
                if self.app is None:
                    return None
            self.app.clear_cache()
            nodes = []
            self._walk(self.app, None, nodes)
            return View(nodes)
        except GLib.Error:  # the tree changed under our feet: read again
            self.app = None
            return None

    def _walk(self, obj, parent, nodes):
        states = obj.get_state_set()
        names = {s.value_nick for s in Atspi.StateType.__enum_values__.values()
                 if states.contains(s)}
        node = Node(obj, obj.get_role_name(), obj.get_name(), obj.get_description(), names, parent)
        if parent is not None:
            nodes.append(node)
        for i in range(obj.get_child_count()):
            child = obj.get_child_at_index(i)
            if child is not None:
                self._walk(child, node, nodes)

    def wait(self, what, check, timeout=STEP_TIMEOUT_S):
        """Reads the screen until check(view) gives something true."""
        last = {}

        def probe():
            view = self.read()
            last["view"] = view
            return check(view) if view is not None else None

        return wait_until(what, probe, timeout,
                          describe=lambda: f"The game's window showed:\n{last.get('view')}")
