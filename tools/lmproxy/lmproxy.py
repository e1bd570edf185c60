#!/usr/bin/env python3
"""A small HTTP proxy for tests, as a school's proxy looks to its clients.

  lmproxy.py --state DIR [--source 127.0.0.2] [--refuse] [--pac FILE]

It listens on 127.0.0.1 (a free port, written to DIR/port), tunnels CONNECT requests and logs
one JSON line per request to DIR/proxy.log ({"method", "target", "status"}). Outgoing
connections leave from --source, so the server behind it sees the proxy, not the client, as its
peer. --refuse answers every CONNECT with 403. GET /proxy.pac answers the PAC script of --pac,
as a school's web server would (plain HTTP, as PAC scripts are served), with "{proxy}" in it
replaced by this proxy's host:port. Stops on SIGTERM.
"""
import argparse
import json
import os
import select
import socket
import socketserver
import threading

TUNNEL_IDLE_SECONDS = 120


class ProxyHandler(socketserver.StreamRequestHandler):
    def handle(self):
        request_line = self.rfile.readline(8192).decode("latin-1").strip()
        while self.rfile.readline(8192).strip():
            pass  # headers: nothing of them matters here
        parts = request_line.split()
        if len(parts) != 3:
            return
        method, target, _ = parts
        if method == "CONNECT":
            self.connect(target)
        elif method == "GET" and target.endswith("/proxy.pac") and self.server.pac:
            here = f"127.0.0.1:{self.server.server_address[1]}".encode("ascii")
            self.answer(200, "application/x-ns-proxy-autoconfig", self.server.pac.replace(b"{proxy}", here))
            self.server.log(method, target, 200)
        else:
            self.answer(405, "text/plain", b"only CONNECT\r\n")
            self.server.log(method, target, 405)

    def answer(self, status, content_type, body):
        head = f"HTTP/1.1 {status} X\r\nContent-Type: {content_type}\r\nContent-Length: {len(body)}\r\n"
        self.wfile.write((head + "Connection: close\r\n\r\n").encode("ascii") + body)

    def connect(self, target):
        if self.server.refuse:
            self.answer(403, "text/plain", b"not allowed here\r\n")
            self.server.log("CONNECT", target, 403)
            return
        host, _, port = target.rpartition(":")
        try:
            upstream = socket.create_connection((host, int(port)), timeout=10,
                                                source_address=(self.server.source, 0))
        except (OSError, ValueError):
            self.answer(502, "text/plain", b"cannot reach it\r\n")
            self.server.log("CONNECT", target, 502)
            return
        self.server.log("CONNECT", target, 200)
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        self.wfile.flush()
        self.relay(self.connection, upstream)

    @staticmethod
    def relay(client, upstream):
        sockets = [client, upstream]
        try:
            while True:
                readable, _, _ = select.select(sockets, [], [], TUNNEL_IDLE_SECONDS)
                if not readable:
                    return
                for sock in readable:
                    data = sock.recv(256 * 1024)
                    if not data:
                        return
                    (upstream if sock is client else client).sendall(data)
        except OSError:
            return
        finally:
            upstream.close()


class ProxyServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, state, source, refuse, pac):
        super().__init__(("127.0.0.1", 0), ProxyHandler)
        self.source, self.refuse, self.pac = source, refuse, pac
        self.log_path = os.path.join(state, "proxy.log")
        self.lock = threading.Lock()

    def log(self, method, target, status):
        with self.lock, open(self.log_path, "a", encoding="ascii") as f:
            f.write(json.dumps({"method": method, "target": target, "status": status}) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state", required=True)
    parser.add_argument("--source", default="127.0.0.2")
    parser.add_argument("--refuse", action="store_true")
    parser.add_argument("--pac")
    args = parser.parse_args()
    os.makedirs(args.state, exist_ok=True)
    pac = open(args.pac, "rb").read() if args.pac else None
    server = ProxyServer(args.state, args.source, args.refuse, pac)
    with open(os.path.join(args.state, "port.new"), "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(os.path.join(args.state, "port.new"), os.path.join(args.state, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
