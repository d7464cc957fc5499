"""The program as a screen reader sees it: a private D-Bus session bus with its own AT-SPI bus
(at-spi-bus-launcher, at-spi2-registryd), and lookups, actions and events through libatspi
(gi.repository.Atspi, no pyatspi). Works on any display session_tools gives, X11 or Wayland.

    with Session() as s:
        display = s.xvfb()
        bus = AtspiBus(s, display)              # once per Python process: libatspi connects once
        app = s.start("quarnel", [exe], env=s.env(display, bus))
        root = bus.application(app)
        play = bus.find(root, name="２秒間発信", role="push button")
        bus.press(play)

Needs Debian's Python (python3-gi, gir1.2-atspi-2.0, at-spi2-core, dbus-daemon).
"""
import os
import select
import time

from session_tools import TestFailure, sounding, wait_for

_LAUNCHER_DIRS = ("/usr/libexec", "/usr/lib/at-spi2-core", "/usr/lib/at-spi2")

_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <!-- No service directories: nothing of the user's desktop is started on this bus. -->
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def _launcher():
    for d in _LAUNCHER_DIRS:
        path = os.path.join(d, "at-spi-bus-launcher")
        if os.access(path, os.X_OK):
            return path
    raise TestFailure("at-spi-bus-launcher not found (package at-spi2-core)")


class AtspiBus:
    """A session bus and an accessibility bus of our own; `env` is what a program needs to
    expose itself on them (Qt's bridge on, as with a screen reader running)."""

    def __init__(self, session, display=None):
        self.session = session
        folder = session.path("dbus")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        config = os.path.join(folder, "session.conf")
        with open(config, "w") as f:
            f.write(_BUS_CONFIG.format(folder=folder))
        base = session.env(display) if display else session.base_env()

        read_end, write_end = os.pipe()
        self.daemon = session.start("dbus-session", ["dbus-daemon", "--nofork", "--config-file=" + config,
                                                     "--print-address=%d" % write_end], base, pass_fds=(write_end,))
        os.close(write_end)
        self.address = _read_line(read_end, 10, "dbus-daemon to print its address", self.daemon)

        bus_env = dict(base, DBUS_SESSION_BUS_ADDRESS=self.address)
        # The launcher starts the accessibility bus; the registry is started on it when first asked for.
        self.launcher = session.start("at-spi-bus-launcher", [_launcher(), "--launch-immediately"], bus_env)

        from gi.repository import Gio, GLib
        self._Gio, self._GLib = Gio, GLib
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self._session_bus = Gio.DBusConnection.new_for_address_sync(self.address, flags, None, None)
        self.a11y_address = wait_for("org.a11y.Bus on the private session bus", self._a11y_address, 15,
                                     [self.daemon, self.launcher])
        # What a screen reader does when it starts: toolkits that watch this turn their bridges on.
        self._session_bus.call_sync(
            "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
            GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
            None, Gio.DBusCallFlags.NONE, 5000, None)

        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

        # libatspi reads these once, when it first connects.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.address
        os.environ["AT_SPI_BUS_ADDRESS"] = self.a11y_address
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        self.Atspi = Atspi
        Atspi.init()

    def _a11y_address(self):
        try:
            reply = self._session_bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                None, self._GLib.VariantType("(s)"),
                                                self._Gio.DBusCallFlags.NONE, 2000, None)
        except self._GLib.Error:
            return None
        return reply.unpack()[0] or None

    # Lookups. Roles are given by their AT-SPI names ("push button", "label", "frame" ...).

    def application(self, proc, timeout=15):
        """The accessible application of a started process, once it has registered."""
        def registered():
            desktop = self.Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                child = desktop.get_child_at_index(i)
                try:
                    if child is not None and child.get_process_id() == proc.pid:
                        return child
                except self._GLib.Error:
                    continue  # an application that has just gone
            return None
        return wait_for("%s (pid %d) on the accessibility bus" % (proc.name, proc.pid), registered, timeout, [proc])

    def walk(self, root):
        """root and everything below it, breadth first."""
        queue = [root]
        while queue:
            node = queue.pop(0)
            yield node
            try:
                count = node.get_child_count()
            except self._GLib.Error:
                continue
            for i in range(count):
                child = node.get_child_at_index(i)
                if child is not None:
                    queue.append(child)

    def find_all(self, root, name=None, role=None):
        return [a for a in self.walk(root) if (name is None or a.get_name() == name)
                and (role is None or a.get_role_name() == role)]

    def find(self, root, name=None, role=None, timeout=10, watch=()):
        """The one accessible with this name and role; waits for it to appear."""
        def found():
            hits = self.find_all(root, name, role)
            if len(hits) > 1:
                raise TestFailure("%d accessibles named %r (%s)" % (len(hits), name, role))
            return hits[0] if hits else None
        try:
            return wait_for("an accessible named %r (%s)" % (name, role), found, timeout, watch)
        except TestFailure as e:
            raise TestFailure("%s\n%s" % (e, self.dump(root)))

    def dump(self, root):
        lines = []
        for a in self.walk(root):
            try:
                lines.append("%s %r %s" % (a.get_role_name(), a.get_name(), self.value(a)))
            except self._GLib.Error as e:
                lines.append("<gone: %s>" % e)
        return "\n".join(lines)

    # Reading.

    def text(self, acc):
        t = acc.get_text_iface()
        return t.get_text(0, t.get_character_count()) if t else None

    def value(self, acc):
        v = acc.get_value_iface()
        return v.get_current_value() if v else None

    def minimum(self, acc):
        v = acc.get_value_iface()
        return v.get_minimum_value() if v else None

    def maximum(self, acc):
        v = acc.get_value_iface()
        return v.get_maximum_value() if v else None

    def has_state(self, acc, state):
        """state by name: "enabled", "showing", "focused" ..."""
        return acc.get_state_set().contains(getattr(self.Atspi.StateType, state.upper().replace(" ", "_")))

    # Acting.

    def actions(self, acc):
        a = acc.get_action_iface()
        return [a.get_action_name(i) for i in range(a.get_n_actions())] if a else []

    def press(self, acc, action="Press"):
        """Runs the named action of the Action interface, as a screen reader's activate does."""
        names = self.actions(acc)
        if action not in names:
            raise TestFailure("%r has no %r action, only %s" % (acc.get_name(), action, names))
        if not acc.get_action_iface().do_action(names.index(action)):
            raise TestFailure("%r refused %r" % (acc.get_name(), action))

    def play_and_record(self, play, pulse, app):
        """Presses the play button with pulse recording, waits for the play to start and end and
        for the recording's tail; returns (seconds, hertz) of the tone heard."""
        pulse.start_recording()
        self.press(play)
        wait_for("the play to start (the button greyed)", lambda: not self.has_state(play, "enabled"), 3, [app])
        wait_for("the play to end (the button enabled again)", lambda: self.has_state(play, "enabled"), 5, [app])
        ended = pulse.recorded_seconds()
        try:
            wait_for("half a second more of the recording", lambda: pulse.recorded_seconds() > ended + 0.5, 15,
                     [pulse.proc, pulse.recorder, app])
        except TestFailure as e:
            # The length of what was heard decides in the caller; this only says why it may be short.
            print("note: %s (recorded %.2f s in all)" % (e, pulse.recorded_seconds()))
        return sounding(pulse.stop_recording())

    # Events ("object:state-changed:enabled", "object:property-change:accessible-value" ...).

    def record(self, *event_types):
        return EventRecorder(self, event_types)


class EventRecorder:
    """Collects AT-SPI events of the given types from the moment it is made."""

    def __init__(self, bus, event_types):
        self.bus = bus
        self.events = []
        self._listener = bus.Atspi.EventListener.new(self._on_event)
        for t in event_types:
            self._listener.register(t)
        self._types = event_types

    def _on_event(self, event):
        try:
            name = event.source.get_name() if event.source else None
        except Exception:  # the source may be gone already
            name = None
        self.events.append((event.type, name, event.detail1, event.any_data))

    def pump(self):
        context = self.bus._GLib.MainContext.default()
        while context.iteration(False):
            pass

    def wait(self, what, predicate, timeout=5, watch=()):
        """Waits for an event (type, source name, detail1, any_data) the predicate accepts."""
        def seen():
            self.pump()
            return next((e for e in self.events if predicate(*e)), None)
        try:
            return wait_for(what, seen, timeout, watch)
        except TestFailure as e:
            raise TestFailure("%s; events seen: %s" % (e, self.events[-20:]))

    def close(self):
        for t in self._types:
            self._listener.deregister(t)


def _read_line(fd, timeout, what, proc):
    data = b""
    deadline = time.monotonic() + timeout
    try:
        while not data.endswith(b"\n"):
            ready = select.select([fd], [], [], max(deadline - time.monotonic(), 0))[0]
            chunk = os.read(fd, 512) if ready else b""
            if not chunk:
                raise TestFailure("no answer waiting for %s\n%s" % (what, proc.log()))
            data += chunk
    finally:
        os.close(fd)
    return data.decode().strip()

