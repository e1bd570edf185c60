"""The HTTPS server: files under the root, the echo endpoint, the emulated vendor API, faults."""
import base64
import json
import email.utils
import os
import re
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import signing
from faults import FaultTable

FAST_CHUNK = 256 * 1024
SLOW_CHUNK = 16 * 1024
HANDSHAKE_TIMEOUT = 10
IDLE_TIMEOUT = 60
SERVER_URL_PLACEHOLDER = "<server url>"
JSON_TYPE = "application/json; charset=utf-8"

DEFAULT_VERSION_DATA = {
    "versionCode": 80003,
    "versionName": "8.0.3.2505141",
    "description": "卢摩拉 8.0.3",
    "url": SERVER_URL_PLACEHOLDER + "/packages/lumora/8.0.3/setup.exe",
    "forceUpdate": 0,
}


def log(message):
    stamp = time.strftime("%H:%M:%S")
    print(f"{stamp} {message}", file=sys.stderr, flush=True)


class Reply:
    """Status, headers and a body held in memory or read from an open file."""

    def __init__(self, status, headers=(), body=b"", file=None, length=None):
        self.status = status
        self.headers = list(headers)
        self.body = body
        self.file = file
        self.length = len(body) if length is None else length

    @classmethod
    def text(cls, status, text, headers=()):
        return cls(status, [("Content-Type", "text/plain; charset=utf-8"), *headers],
                   text.encode("utf-8"))

    @classmethod
    def json(cls, status, value, headers=()):
        body = json.dumps(value, ensure_ascii=False).encode("utf-8")
        return cls(status, [("Content-Type", JSON_TYPE), *headers], body)

    @classmethod
    def error(cls, status, headers=()):
        return cls.text(status, f"error {status}", headers)

    @classmethod
    def of_file(cls, path, range_header=None, if_range=None, ranges=True):
        """The file, or with ranges on and a "bytes=N-" or "bytes=N-M" range whose If-Range (if
        any) matches the file's validators, the 206 answer for that part of it."""
        file = open(path, "rb")
        st = os.fstat(file.fileno())
        size = st.st_size
        etag = f'"{size:x}-{st.st_mtime_ns:x}"'
        modified = email.utils.formatdate(st.st_mtime, usegmt=True)
        headers = [("Content-Type", "application/octet-stream"), ("ETag", etag), ("Last-Modified", modified)]
        if not ranges:
            return cls(200, headers, file=file, length=size)
        headers.append(("Accept-Ranges", "bytes"))
        span = parse_range(range_header, size)
        if span is None or (if_range is not None and if_range not in (etag, modified)):
            return cls(200, headers, file=file, length=size)
        first, last = span
        file.seek(first)
        headers.append(("Content-Range", f"bytes {first}-{last}/{size}"))
        return cls(206, headers, file=file, length=last - first + 1)

    def chunks(self, limit, chunk_size):
        """The first `limit` bytes of the body, in pieces of at most chunk_size."""
        if self.file is None:
            view = memoryview(self.body)[:limit]
            for start in range(0, len(view), chunk_size):
                yield view[start:start + chunk_size]
            return
        remaining = limit
        while remaining > 0:
            data = self.file.read(min(chunk_size, remaining))
            if not data:
                return
            remaining -= len(data)
            yield data

    def close(self):
        if self.file is not None:
            self.file.close()


def parse_range(header, size):
    """(first, last) of a single "bytes=N-" or "bytes=N-M" range within size, else None."""
    match = re.fullmatch(r"bytes=(\d+)-(\d*)", (header or "").strip())
    if not match:
        return None
    first = int(match.group(1))
    last = int(match.group(2)) if match.group(2) else size - 1
    if first >= size or last < first:
        return None
    return first, min(last, size - 1)


def as_text(latin1):
    """Header text arrives decoded as Latin-1; show UTF-8 bytes as the characters they are."""
    try:
        return latin1.encode("latin-1").decode("utf-8")
    except (UnicodeEncodeError, UnicodeDecodeError):
        return latin1


def with_server_url(data, url):
    return {name: value.replace(SERVER_URL_PLACEHOLDER, url) if isinstance(value, str) else value
            for name, value in data.items()}


def version_envelope(version_data, fault, url):
    """The answer of a good signed call, bent by the API switches of the fault file."""
    data = {**version_data, **fault.get("data", {})}
    for name in fault.get("data_drop", []):
        data.pop(name, None)
    envelope = {"code": fault.get("envelope_code", 0), "msg": "ok",
                "data": with_server_url(data, url)}
    if fault.get("drop_data"):
        del envelope["data"]
    return envelope


def fault_reply(fault):
    """The reply a switch puts in place of the normal one, or None."""
    if "redirect" in fault:
        location = fault["redirect"]
        return Reply.text(302, f"moved to {location}", [("Location", location)])
    if "json" in fault:
        return Reply.json(fault.get("status", 200), fault["json"])
    if "body" in fault:
        return Reply.text(fault.get("status", 200), fault["body"])
    if "status" in fault:
        return Reply.error(fault["status"])
    return None


class JsonLinesLog:
    """One JSON object per line, flushed at once: STATE/requests.log gets a line per request
    before the answer goes out, STATE/transfers.log one per answer with when it began and ended."""

    def __init__(self, path):
        self.lock = threading.Lock()
        self.file = open(path, "w", encoding="ascii")

    def write(self, entry):
        line = json.dumps(entry) + "\n"
        with self.lock:
            self.file.write(line)
            self.file.flush()


class BadRequest(Exception):
    pass


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = IDLE_TIMEOUT
    disable_nagle_algorithm = True  # headers and body go out as separate writes

    def do_GET(self):
        self.answer()

    do_HEAD = do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = do_GET

    def answer(self):
        path, _, query = self.path.partition("?")
        try:
            body = self.read_body()
        except BadRequest as e:
            self.log_request_entry(path, query, 0, 400)
            self.send_error(400, str(e))
            return
        began = time.time()
        fault = self.server.faults.take(path, self.command)
        if fault.get("reset"):
            self.log_request_entry(path, query, len(body), None)
            self.reset_connection()
            return
        reply = fault_reply(fault) or self.route(path, query, body, fault)
        self.log_request_entry(path, query, len(body), reply.status)
        if fault.get("stall_ms"):
            time.sleep(fault["stall_ms"] / 1000)  # the connection stays open and silent
        try:
            self.send_reply(reply, fault)
        finally:
            reply.close()
            self.server.transfer_log.write({"path": path, "status": reply.status, "peer": self.client_address[0],
                                            "began": began, "ended": time.time()})

    # --- reading the request ---

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            return self.read_chunked_body()
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        if not length.strip().isdigit():
            raise BadRequest(f"bad Content-Length {length!r}")
        return self.read_exactly(int(length))

    def read_chunked_body(self):
        parts = []
        while True:
            size_line = self.rfile.readline(1024).split(b";")[0].strip()
            try:
                size = int(size_line, 16)
            except ValueError:
                raise BadRequest(f"bad chunk size {size_line!r}")
            if size == 0:
                break
            parts.append(self.read_exactly(size))
            self.rfile.readline(1024)
        while self.rfile.readline(65536).strip():
            pass  # trailer fields
        return b"".join(parts)

    def read_exactly(self, length):
        data = self.rfile.read(length)
        if len(data) != length:
            raise BadRequest("the request body ended early")
        return data

    def header_list(self):
        return [[name, as_text(value)] for name, value in self.headers.items()]

    def log_request_entry(self, path, query, body_length, status):
        self.server.request_log.write({
            "method": self.command, "path": path, "query": query,
            "headers": self.header_list(), "body_length": body_length, "status": status,
            "peer": self.client_address[0],
        })

    # --- choosing the reply ---

    def route(self, path, query, body, fault):
        if path.startswith("/_echo"):
            return self.echo_reply(path, query, body)
        if self.command not in ("GET", "HEAD"):
            return Reply.error(405, [("Allow", "GET, HEAD")])
        if path in API_ROUTES:
            return API_ROUTES[path](self, fault)
        return self.file_reply(path, fault)

    def echo_reply(self, path, query, body):
        return Reply.json(200, {
            "method": self.command, "path": path, "query": query, "headers": self.header_list(),
            "body_base64": base64.b64encode(body).decode("ascii"), "body_length": len(body),
        })

    def file_reply(self, path, fault):
        try:
            full_path = self.server.file_path(path)
        except BadRequest as e:
            self.log_error("refused path %r: %s", path, e)
            return Reply.error(400)
        if full_path is None:
            return Reply.error(404)
        try:
            return Reply.of_file(full_path, self.headers.get("Range"), self.headers.get("If-Range"),
                                 ranges=not fault.get("no_ranges"))
        except OSError:
            return Reply.error(404)

    def code_base_reply(self, fault):
        key_id, secret = self.server.keys.issue()
        code = signing.sign_code(self.server.sign_code_key, key_id, secret)
        return Reply.json(200, {"code": 0, "msg": "ok"}, [("J-X-Code", code)])

    def latest_client_reply(self, fault):
        headers = {name: self.headers.get(name) for name in signing.REQUIRED_HEADERS}
        missing = [name for name, value in headers.items() if value is None]
        if missing:
            return Reply.json(400, {"code": 400, "msg": f"missing header {missing[0]}"})
        if fault.get("forget_keys"):
            self.server.keys.forget_all()
        refusal = signing.verify_signature(self.server.keys, self.command, self.path, headers)
        if refusal:
            log(f"refused {self.path}: {refusal}")
            return Reply.json(400, {"code": 400999, "msg": "invalid sign code"},
                              [("Bad-Request-Code", "400999")])
        return Reply.json(200, version_envelope(self.server.version_data, fault, self.server.url))

    def hosts_reply(self, fault):
        return Reply.json(200, {"code": 0, "data": [self.server.url]})

    # --- sending the reply ---

    def send_reply(self, reply, fault):
        self.send_response(reply.status)
        for name, value in reply.headers:
            self.send_header(name, value)
        if fault.get("no_length"):
            self.send_header("Connection", "close")  # the body ends where the connection does
        else:
            self.send_header("Content-Length", str(reply.length))
        self.end_headers()
        if self.command != "HEAD":
            self.send_body(reply, fault)

    def send_body(self, reply, fault):
        limit = reply.length // 2 if fault.get("cut") else reply.length
        slow_ms = fault.get("slow_ms", 0)
        sent = 0
        for index, piece in enumerate(reply.chunks(limit, SLOW_CHUNK if slow_ms else FAST_CHUNK)):
            if index and slow_ms:
                time.sleep(slow_ms / 1000)
            self.wfile.write(piece)
            sent += len(piece)
        if sent < reply.length:
            # Cut on purpose, or the file shrank: the announced length cannot be met any more.
            self.close_connection = True

    def reset_connection(self):
        """Closes with SO_LINGER 0, so the client gets a TCP RST instead of an answer."""
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True
        self.rfile.close()
        self.connection.close()

    def log_message(self, format, *args):
        log(f"{self.client_address[1]} {format % args}")


API_ROUTES = {
    "/api/code/base": Handler.code_base_reply,
    "/api/cc/app/latest/client/pc": Handler.latest_client_reply,
    "/api/cc/app/latest/client/xp": Handler.latest_client_reply,
    "/api/hosts": Handler.hosts_reply,
}


def close_tls_connection(connection):
    """Sends close_notify before closing: a close-delimited body is only complete with it."""
    if connection.fileno() == -1:
        return  # already reset on purpose
    try:
        connection.settimeout(1)
        connection.unwrap()
    except (OSError, ValueError):
        pass
    connection.close()


class LumoraServer(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128

    def __init__(self, port, tls_context, root, state_dir, sign_code_key, version_data):
        super().__init__(("127.0.0.1", port), Handler)
        self.tls_context = tls_context
        self.root = os.path.realpath(root)
        self.url = f"https://127.0.0.1:{self.server_address[1]}"
        self.sign_code_key = sign_code_key
        self.version_data = version_data
        self.keys = signing.KeyStore()
        self.faults = FaultTable(os.path.join(state_dir, "faults.json"), log)
        self.request_log = JsonLinesLog(os.path.join(state_dir, "requests.log"))
        self.transfer_log = JsonLinesLog(os.path.join(state_dir, "transfers.log"))

    def finish_request(self, request, client_address):
        # The handshake runs here, in the connection's own thread, not in the accept loop.
        request.settimeout(HANDSHAKE_TIMEOUT)
        connection = self.tls_context.wrap_socket(request, server_side=True)
        try:
            super().finish_request(connection, client_address)
        finally:
            close_tls_connection(connection)

    def handle_error(self, request, client_address):
        log(f"{client_address[1]} connection ended: {sys.exc_info()[1]!r}")

    def file_path(self, url_path):
        """The regular file under the root that url_path names, or None.

        Raises BadRequest for paths that try to leave the root or cannot be decoded. Paths come
        percent-encoded in UTF-8 or, as the installer sends a package's names, in code page 936;
        the files under the root have UTF-8 names.
        """
        if not url_path.startswith("/"):
            raise BadRequest("not an absolute path")
        raw = urllib.parse.unquote_to_bytes(url_path)
        for encoding in ("utf-8", "gbk"):
            try:
                relative = raw.decode(encoding)
                break
            except UnicodeDecodeError:
                continue
        else:
            raise BadRequest("neither UTF-8 nor code page 936 after percent-decoding")
        if "\0" in relative or ".." in relative.split("/"):
            raise BadRequest("a '..' segment or a NUL byte")
        full_path = os.path.realpath(os.path.join(self.root, relative.lstrip("/")))
        if os.path.commonpath([full_path, self.root]) != self.root:
            return None  # a symbolic link pointing out of the root
        return full_path if os.path.isfile(full_path) else None


def make_tls_context(cert_file, key_file):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert_file, key_file)
    return context
