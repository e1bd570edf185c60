"""The fault switches that tests put into STATE/faults.json, one switch object per request path."""
import json
import os
import threading
import urllib.parse

SWITCH_TYPES = {
    "status": int,
    "redirect": str,
    "no_length": bool,
    "cut": bool,
    "slow_ms": (int, float),
    "reset": bool,
    "times": int,
    "body": str,
    "json": object,
    "forget_keys": bool,
    "data": dict,
    "data_drop": list,
    "envelope_code": object,
    "drop_data": bool,
    "stall_ms": (int, float),
    "no_ranges": bool,
}

# A HEAD request has no body to cut or slow down, so only these switches act on it; a switch
# without any of them leaves HEAD requests alone and they do not use up its "times".
HEAD_SWITCHES = {"status", "redirect", "no_length", "reset", "body", "json", "stall_ms"}


class FaultFileError(Exception):
    pass


def check_switch(path, switch):
    if not isinstance(switch, dict):
        raise FaultFileError(f"the switch for {path!r} is not a JSON object")
    for name, value in switch.items():
        if name not in SWITCH_TYPES:
            raise FaultFileError(f"unknown switch {name!r} for {path!r}")
        if not isinstance(value, SWITCH_TYPES[name]):
            raise FaultFileError(f"switch {name!r} for {path!r} has the wrong type")
    if not all(isinstance(name, str) for name in switch.get("data_drop", [])):
        raise FaultFileError(f"data_drop for {path!r} must list member names")


def parse_fault_file(text):
    if not text.strip():
        return {}
    try:
        table = json.loads(text)
    except json.JSONDecodeError as e:
        raise FaultFileError(f"not JSON: {e}")
    if not isinstance(table, dict):
        raise FaultFileError("the top level is not a JSON object")
    for path, switch in table.items():
        check_switch(path, switch)
    return table


def file_signature(path):
    """What tells a rewritten file apart; None when the file is missing."""
    try:
        st = os.stat(path)
    except FileNotFoundError:
        return None
    return (st.st_ino, st.st_size, st.st_mtime_ns)


def applies_to(switch, method):
    return method != "HEAD" or not HEAD_SWITCHES.isdisjoint(switch)


class FaultTable:
    """Re-reads the fault file whenever it changed and counts requests per path for "times"."""

    def __init__(self, path, log):
        self.path = path
        self.log = log
        self.lock = threading.Lock()
        self.signature = None
        self.switches = {}
        self.counts = {}

    def reload_if_changed(self):
        signature = file_signature(self.path)
        if signature == self.signature:
            return
        self.signature = signature
        self.counts = {}
        self.switches = self.read_switches() if signature else {}

    def read_switches(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                return parse_fault_file(f.read())
        except (OSError, UnicodeDecodeError, FaultFileError) as e:
            self.log(f"ignoring {self.path}: {e}")
            return {}

    def find_switch(self, path):
        """The switch keyed by the path as sent, or else by its percent-decoded form."""
        if path in self.switches:
            return path, self.switches[path]
        decoded = urllib.parse.unquote(path)
        return decoded, self.switches.get(decoded)

    def take(self, path, method):
        """The switch that acts on this request, or an empty dict; counts it against "times"."""
        with self.lock:
            self.reload_if_changed()
            key, switch = self.find_switch(path)
            if not switch or not applies_to(switch, method):
                return {}
            used = self.counts.get(key, 0)
            self.counts[key] = used + 1
            if "times" in switch and used >= switch["times"]:
                return {}
            return switch
