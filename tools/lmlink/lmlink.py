#!/usr/bin/env python3
"""An emulated network link in front of a local server, for benchmarks: a TCP relay that delays
each direction and shares one bandwidth per direction among all its connections (this kernel
has no netem). TLS passes through untouched, so certificates stay the server's.

  lmlink.py --to HOST:PORT --state DIR [--delay-ms 20] [--rate-mbit 100] [--window-kib 4096]

Writes DIR/port once it listens on 127.0.0.1, and DIR/bytes ("<to server> <from server>", the
bytes relayed so far) whenever a connection ends. SIGTERM stops it.
"""
import argparse
import asyncio
import os
import signal
import sys

CHUNK = 64 * 1024


class Direction:
    """One direction of the link: serialised at its rate, then delayed. Chunks of every
    connection queue for the same wire, so connections share the bandwidth."""

    def __init__(self, rate_bits, delay):
        self.rate_bits = rate_bits
        self.delay = delay
        self.free_at = 0.0
        self.bytes = 0

    def arrival(self, size, now):
        """When a chunk put on the wire now has fully reached the far end."""
        start = max(now, self.free_at)
        self.free_at = start + size * 8 / self.rate_bits
        self.bytes += size
        return self.free_at + self.delay


async def pump(reader, writer, direction, window):
    """Relays one direction of one connection. At most window bytes are in flight, as a TCP
    window would allow, so a fast sender cannot pile up the whole transfer here."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()
    in_flight = 0
    room = asyncio.Event()
    room.set()

    async def deliver():
        nonlocal in_flight
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                break
            writer.write(data)
            await writer.drain()
            in_flight -= len(data)
            if in_flight < window:
                room.set()
        if writer.can_write_eof():
            writer.write_eof()

    delivering = asyncio.ensure_future(deliver())
    last_due = 0.0
    try:
        while True:
            await room.wait()
            data = await reader.read(CHUNK)
            if not data:
                break
            in_flight += len(data)
            if in_flight >= window:
                room.clear()
            last_due = direction.arrival(len(data), loop.time())
            queue.put_nowait((last_due, data))
        queue.put_nowait((max(last_due, loop.time() + direction.delay), None))  # the FIN follows the data
        await delivering
    finally:
        delivering.cancel()


class Link:
    def __init__(self, args):
        host, port = args.to.rsplit(":", 1)
        self.target = (host, int(port))
        self.state = args.state
        self.window = args.window_kib * 1024
        rate = args.rate_mbit * 1_000_000
        self.up = Direction(rate, args.delay_ms / 1000)    # to the server
        self.down = Direction(rate, args.delay_ms / 1000)  # from the server

    def write_state(self, name, text):
        path = os.path.join(self.state, name)
        with open(path + ".new", "w") as f:
            f.write(text)
        os.replace(path + ".new", path)

    async def connection(self, client_reader, client_writer):
        try:
            # The connection itself crosses the link: SYN and SYN-ACK take a round trip.
            await asyncio.sleep(2 * self.up.delay)
            server_reader, server_writer = await asyncio.open_connection(*self.target)
        except OSError:
            client_writer.close()
            return
        try:
            await asyncio.gather(pump(client_reader, server_writer, self.up, self.window),
                                 pump(server_reader, client_writer, self.down, self.window))
        except (OSError, asyncio.IncompleteReadError):
            pass
        finally:
            for writer in (client_writer, server_writer):
                writer.close()
            self.write_state("bytes", f"{self.up.bytes} {self.down.bytes}\n")

    async def run(self):
        server = await asyncio.start_server(self.connection, "127.0.0.1", 0)
        self.write_state("bytes", "0 0\n")
        self.write_state("port", str(server.sockets[0].getsockname()[1]))
        stop = asyncio.Event()
        asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
        async with server:
            await stop.wait()


def main(argv):
    parser = argparse.ArgumentParser(prog="lmlink.py", description=__doc__.splitlines()[0])
    parser.add_argument("--to", required=True, help="HOST:PORT of the server behind the link")
    parser.add_argument("--state", required=True, help="folder for the port and byte counts")
    parser.add_argument("--delay-ms", type=float, default=20, help="one-way delay")
    parser.add_argument("--rate-mbit", type=float, default=100, help="bandwidth of each direction")
    parser.add_argument("--window-kib", type=int, default=4096, help="bytes in flight per connection")
    args = parser.parse_args(argv)
    os.makedirs(args.state, exist_ok=True)
    for name in ("port", "bytes"):
        if os.path.exists(os.path.join(args.state, name)):
            os.remove(os.path.join(args.state, name))
    asyncio.run(Link(args).run())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
