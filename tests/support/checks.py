"""What every Python test shares, wherever it runs the program: the failure it raises, a check,
a bounded wait for a state, a Windows program's view of a path, and the client side of the
private PulseAudio server (tests/support/pulse-client, as the C++ and browser tests use it)."""
import json
import os
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PRIVATE_PULSE = os.path.join(HERE, "private-pulse")
PULSE_CLIENT = os.path.join(HERE, "pulse-client")
with open(os.path.join(HERE, "recording.json")) as f:
    RECORDING = json.load(f)
# Up to this many interleaved samples of a play's head may be recorded as silence.
SILENT_HEAD = RECORDING["silentHeadSamples"]
# 440 Hz to 1000 Hz, a tone that no slipped, repeated or half-filled stretch passes for.
TO_THOUSAND_HERTZ = RECORDING["toThousandHertz"]


class TestFailure(AssertionError):
    pass


def check(ok, what):
    if not ok:
        raise TestFailure(what)


def wait_for(what, predicate, timeout=10.0, watch=()):
    """Polls predicate until it returns something true and returns that. Fails saying what it
    waited for; fails at once when one of the watched processes has ended."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        for proc in watch:
            if proc.poll() is not None:
                raise TestFailure("%s ended with %s while waiting for %s\n%s"
                                  % (proc.name, proc.returncode, what, proc.log()))
        if time.monotonic() >= deadline:
            raise TestFailure("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(0.02)


def windows_path(path):
    """The path as a program under Wine sees it, through its Z: drive."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def pulse_client_env(folder):
    """The environment that makes a client reach the private server in folder."""
    out = subprocess.run([PULSE_CLIENT, folder], capture_output=True, text=True, timeout=10, check=True).stdout
    return dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
