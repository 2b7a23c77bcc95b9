"""A gRPC server of the Tun method (Hunk messages both ways) on python3-h2, bridging each call to
a TCP server: the test's stand-in for a gRPC VMess or VLESS inbound.

grpc_bridge.py PORT SERVICE BACKEND_PORT [CERT KEY]

Listens on 127.0.0.1:PORT (TLS with ALPN h2 when given a certificate, else HTTP/2 with prior
knowledge). A POST of /SERVICE/Tun with a gRPC content-type is relayed to 127.0.0.1:BACKEND_PORT;
another path ends in Trailers-Only with grpc-status 12, another content-type in 415. What the
backend sends goes back in messages of varied sizes, several to a DATA frame and split across
frames, after a head sent with the first of them; the call ends with trailers (grpc-status 0)
when the backend closes. Received data is
acknowledged to the flow control only once written to the backend.
"""

import asyncio
import ssl
import sys

import h2.config
import h2.connection
import h2.events
import h2.exceptions

# The data of one reply message, in turn: messages split and merged against the frames.
HUNK_SIZES = [1, 700, 5, 16384, 3, 40000]
# The DATA frame sizes, in turn (at most the window and the peer's frame size).
FRAME_SIZES = [7, 16384, 1, 9000, 16384]


def varint(n):
    out = bytearray()
    while n >= 0x80:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    out.append(n)
    return bytes(out)


def hunk(data):
    body = b"\x0a" + varint(len(data)) + data
    return b"\x00" + len(body).to_bytes(4, "big") + body


class HunkReader:
    """The data out of a stream of Hunk messages (each whole message is parsed)."""

    def __init__(self):
        self.raw = bytearray()

    def feed(self, data):
        self.raw += data
        out = bytearray()
        while len(self.raw) >= 5:
            if self.raw[0] != 0:
                raise ValueError("compressed message")
            length = int.from_bytes(self.raw[1:5], "big")
            if len(self.raw) < 5 + length:
                break
            body = bytes(self.raw[5:5 + length])
            del self.raw[:5 + length]
            at = 0
            while at < len(body):
                tag, at = read_varint(body, at)
                if tag & 7 != 2:
                    raise ValueError("not a Hunk")
                size, at = read_varint(body, at)
                if tag >> 3 == 1:
                    out += body[at:at + size]
                at += size
        return bytes(out)


def read_varint(data, at):
    value, shift = 0, 0
    while True:
        b = data[at]
        at += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, at


class Connection:
    def __init__(self, service, backend_port, reader, writer):
        self.path = "/" + service + "/Tun"
        self.backend_port = backend_port
        self.reader, self.writer = reader, writer
        self.h2 = h2.connection.H2Connection(h2.config.H2Configuration(client_side=False, header_encoding="utf-8"))
        self.calls = {}  # stream id -> Call
        self.window = asyncio.Condition()

    async def flush(self):
        data = self.h2.data_to_send()
        if data:
            self.writer.write(data)
            await self.writer.drain()

    async def run(self):
        self.h2.initiate_connection()
        await self.flush()
        try:
            while True:
                data = await self.reader.read(65536)
                if not data:
                    break
                for event in self.h2.receive_data(data):
                    await self.on(event)
                await self.flush()
        except (ConnectionError, h2.exceptions.ProtocolError):
            pass
        finally:
            for call in list(self.calls.values()):
                call.close()
            self.writer.close()

    async def on(self, event):
        if isinstance(event, h2.events.RequestReceived):
            await self.request(event.stream_id, dict(event.headers))
        elif isinstance(event, h2.events.DataReceived):
            call = self.calls.get(event.stream_id)
            if call:
                await call.up(event.data)
            self.h2.acknowledge_received_data(event.flow_controlled_length, event.stream_id)
        elif isinstance(event, h2.events.StreamEnded):
            call = self.calls.get(event.stream_id)
            if call:
                call.up_ended()
        elif isinstance(event, h2.events.StreamReset):
            call = self.calls.pop(event.stream_id, None)
            if call:
                call.close()
        elif isinstance(event, (h2.events.WindowUpdated, h2.events.RemoteSettingsChanged)):
            async with self.window:
                self.window.notify_all()

    async def request(self, stream_id, headers):
        if not headers.get("content-type", "").startswith("application/grpc") or headers.get(":method") != "POST":
            self.h2.send_headers(stream_id, [(":status", "415")], end_stream=True)
            return
        if headers.get(":path") != self.path:
            service = headers.get(":path", "").strip("/").split("/")[0]
            self.h2.send_headers(stream_id, [(":status", "200"), ("content-type", "application/grpc"), ("grpc-status", "12"),
                                             ("grpc-message", "unknown service " + service)], end_stream=True)
            return
        try:
            backend = await asyncio.open_connection("127.0.0.1", self.backend_port)
        except OSError:
            self.h2.send_headers(stream_id, [(":status", "200"), ("content-type", "application/grpc"), ("grpc-status", "14"),
                                             ("grpc-message", "backend down")], end_stream=True)
            return
        call = Call(self, stream_id, *backend)
        self.calls[stream_id] = call
        call.task = asyncio.ensure_future(call.down())

    async def send(self, stream_id, data, frame_sizes):
        """Sends `data` on the stream within its flow-control window, in frames of varied sizes."""
        while data:
            async with self.window:
                while self.h2.local_flow_control_window(stream_id) <= 0:
                    await self.window.wait()
            room = min(self.h2.local_flow_control_window(stream_id), self.h2.max_outbound_frame_size)
            size = min(room, len(data), frame_sizes[0])
            frame_sizes.append(frame_sizes.pop(0))
            self.h2.send_data(stream_id, data[:size])
            data = data[size:]
            await self.flush()


class Call:
    def __init__(self, conn, stream_id, reader, writer):
        self.conn, self.stream_id = conn, stream_id
        self.reader, self.writer = reader, writer
        self.hunks = HunkReader()
        self.task = None

    async def up(self, data):
        plain = self.hunks.feed(data)
        if plain and not self.writer.is_closing():
            self.writer.write(plain)
            try:
                await self.writer.drain()
            except ConnectionError:
                pass  # the backend's end is down()'s to tell

    def up_ended(self):
        if self.writer.can_write_eof():
            self.writer.write_eof()

    def close(self):
        if self.task:
            self.task.cancel()
        self.writer.close()

    async def down(self):
        conn, stream_id = self.conn, self.stream_id
        sizes, frames = list(HUNK_SIZES), list(FRAME_SIZES)
        head = [(":status", "200"), ("content-type", "application/grpc")]
        try:
            # The head goes with the first reply, as grpc-go servers send it.
            while True:
                try:
                    data = await self.reader.read(65536)
                except ConnectionError:
                    data = b""  # a backend that resets ends the call as one that closes
                if not data:
                    break
                if head:
                    conn.h2.send_headers(stream_id, head)
                    head = None
                framed = bytearray()
                while data:
                    framed += hunk(data[:sizes[0]])
                    data = data[sizes[0]:]
                    sizes.append(sizes.pop(0))
                await conn.send(stream_id, bytes(framed), frames)
            conn.h2.send_headers(stream_id, (head or []) + [("grpc-status", "0")], end_stream=True)
            await conn.flush()
        except (ConnectionError, h2.exceptions.StreamClosedError):
            pass
        finally:
            conn.calls.pop(stream_id, None)
            self.writer.close()


def main():
    port, service, backend_port = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    context = None
    if len(sys.argv) > 5:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(sys.argv[4], sys.argv[5])
        context.set_alpn_protocols(["h2"])

    async def serve():
        async def accepted(reader, writer):
            await Connection(service, backend_port, reader, writer).run()

        server = await asyncio.start_server(accepted, "127.0.0.1", port, ssl=context)
        async with server:
            await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
