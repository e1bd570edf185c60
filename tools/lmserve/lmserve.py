#!/usr/bin/env python3
"""Local HTTPS server for the installer's tests and demo: package files, echo, vendor API, faults.

  lmserve.py start --state DIR --root DIR [--port N] [--sign-code-key KEY] [--version-json FILE]
  lmserve.py run   ...the same options, in the foreground...
  lmserve.py stop  --state DIR
"""
import argparse
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import time

import certs
import httpd
import signing

START_TIMEOUT = 15
STOP_TIMEOUT = 5
DEFAULT_SIGN_CODE_KEY = "hvoq@tdwHVOQ-TDW"
VERSION_MEMBERS = ("versionCode", "versionName", "description", "url", "forceUpdate")
READY_FILES = ("pid", "url", "port", "ca.pem")


class UsageError(Exception):
    pass


# --- options ---

def parse_args(argv):
    parser = argparse.ArgumentParser(prog="lmserve.py", description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    for name, help_text in (("start", "start in the background and wait until ready"),
                            ("run", "run in the foreground")):
        command = commands.add_parser(name, help=help_text)
        command.add_argument("--state", required=True, help="folder for the run's files")
        command.add_argument("--root", required=True, help="folder whose files are served")
        command.add_argument("--port", type=int, default=0, help="0 or absent: a free port")
        command.add_argument("--sign-code-key", default=DEFAULT_SIGN_CODE_KEY,
                             help="AES-128 key of the sign codes, 16 characters")
        command.add_argument("--version-json", help="data of the latest-client answer")
    stop = commands.add_parser("stop", help="stop the server of a state folder")
    stop.add_argument("--state", required=True)
    return parser.parse_args(argv)


def load_version_data(path):
    if path is None:
        return dict(httpd.DEFAULT_VERSION_DATA)
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, UnicodeDecodeError, json.JSONDecodeError) as e:
        raise UsageError(f"cannot read the version file {path}: {e}")
    if not isinstance(data, dict):
        raise UsageError(f"the version file {path} does not hold a JSON object")
    missing = [name for name in VERSION_MEMBERS if name not in data]
    if missing:
        raise UsageError(f"the version file {path} lacks {', '.join(missing)}")
    return data


def check_server_options(args):
    """Everything a server start needs, checked before anything is started."""
    if not os.path.isdir(args.root):
        raise UsageError(f"the root folder {args.root} does not exist")
    if not 0 <= args.port <= 65535:
        raise UsageError(f"bad port {args.port}")
    try:
        signing.check_sign_code_key(args.sign_code_key)
    except signing.SigningError as e:
        raise UsageError(str(e))
    return load_version_data(args.version_json)


# --- state folder files ---

def state_file(state_dir, name):
    return os.path.join(state_dir, name)


def write_state_file(state_dir, name, text):
    """Written under another name and renamed, so a reader never sees half a file."""
    path = state_file(state_dir, name)
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def read_state_file(state_dir, name):
    try:
        with open(state_file(state_dir, name)) as f:
            return f.read().strip()
    except OSError:
        return ""


def remove_state_file(state_dir, name):
    try:
        os.remove(state_file(state_dir, name))
    except FileNotFoundError:
        pass


# --- running the server ---

def serve(args, version_data):
    state_dir = os.path.realpath(args.state)
    os.makedirs(state_dir, exist_ok=True)
    cert_file, key_file = certs.make_certificates(state_dir)
    server = httpd.LumoraServer(args.port, httpd.make_tls_context(cert_file, key_file), args.root,
                                state_dir, args.sign_code_key, version_data)
    write_state_file(state_dir, "port", str(server.server_address[1]))
    write_state_file(state_dir, "url", server.url)
    write_state_file(state_dir, "pid", str(os.getpid()))  # last: the start command waits for it
    httpd.log(f"serving {server.root} at {server.url}")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
        httpd.log("stopped")


def run_command(args):
    serve(args, check_server_options(args))


# --- starting and stopping in the background ---

def is_server_of(pid, state_dir):
    """Whether pid is a live lmserve process with this state folder's request log open.

    Guards against a reused pid; a zombie has no open files, so it counts as stopped.
    """
    request_log = os.path.join(state_dir, "requests.log")
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            if b"lmserve.py" not in f.read():
                return False
        fd_dir = f"/proc/{pid}/fd"
        return any(os.readlink(os.path.join(fd_dir, fd)) == request_log
                   for fd in os.listdir(fd_dir))
    except OSError:
        return False


def wait_for_exit(pid, state_dir, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not is_server_of(pid, state_dir):
            return True
        time.sleep(0.05)
    return False


def stop_server(state_dir):
    """Stops the server of state_dir; returns its pid, or None if none was running."""
    state_dir = os.path.realpath(state_dir)
    pid_text = read_state_file(state_dir, "pid")
    pid = int(pid_text) if pid_text.isdigit() else None
    if pid and is_server_of(pid, state_dir):
        os.kill(pid, signal.SIGTERM)
        if not wait_for_exit(pid, state_dir, STOP_TIMEOUT):
            os.kill(pid, signal.SIGKILL)
            wait_for_exit(pid, state_dir, STOP_TIMEOUT)
    else:
        pid = None
    remove_state_file(state_dir, "pid")
    return pid


def server_command_line(args, state_dir):
    command = [sys.executable, os.path.abspath(__file__), "run", "--state", state_dir,
               "--root", os.path.abspath(args.root), "--port", str(args.port),
               "--sign-code-key", args.sign_code_key]
    if args.version_json:
        command += ["--version-json", os.path.abspath(args.version_json)]
    return command


def spawn_server(args, state_dir):
    with open(state_file(state_dir, "server.log"), "w") as server_log:
        return subprocess.Popen(server_command_line(args, state_dir), stdin=subprocess.DEVNULL,
                                stdout=server_log, stderr=subprocess.STDOUT,
                                start_new_session=True)


def handshake_succeeds(state_dir):
    """A TLS handshake checked against this run's CA, as the installer will do it."""
    try:
        port = int(read_state_file(state_dir, "port"))
        context = ssl.create_default_context(cafile=state_file(state_dir, "ca.pem"))
        with socket.create_connection(("127.0.0.1", port), timeout=2) as plain:
            with context.wrap_socket(plain, server_hostname="127.0.0.1"):
                return True
    except (OSError, ValueError):
        return False


def log_tail(state_dir, lines=10):
    try:
        with open(state_file(state_dir, "server.log"), errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


def wait_until_ready(process, state_dir):
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise UsageError(f"the server exited at start:\n{log_tail(state_dir)}")
        if read_state_file(state_dir, "pid") == str(process.pid) and handshake_succeeds(state_dir):
            return
        time.sleep(0.1)
    process.kill()
    raise UsageError(f"the server was not ready within {START_TIMEOUT} s:\n{log_tail(state_dir)}")


def start_command(args):
    check_server_options(args)
    os.makedirs(args.state, exist_ok=True)
    state_dir = os.path.realpath(args.state)
    stop_server(state_dir)
    for name in READY_FILES:
        remove_state_file(state_dir, name)  # so nobody picks up the last run's files
    process = spawn_server(args, state_dir)
    try:
        wait_until_ready(process, state_dir)
    except UsageError:
        for name in READY_FILES:
            remove_state_file(state_dir, name)
        raise
    print(f"lmserve: serving {os.path.abspath(args.root)} at "
          f"{read_state_file(state_dir, 'url')} (pid {process.pid})")


def stop_command(args):
    pid = stop_server(args.state)
    print(f"lmserve: stopped server {pid}" if pid else "lmserve: no server was running")


COMMANDS = {"start": start_command, "run": run_command, "stop": stop_command}


def main(argv):
    args = parse_args(argv)
    try:
        COMMANDS[args.command](args)
    except (UsageError, certs.CertificateError, OSError) as e:
        print(f"lmserve: error: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
