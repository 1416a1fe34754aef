"""Hostile input for the pages: bodies that inflate far past what they are (a link's
fragment, a gzipped body) and a server that cuts, stalls, cuts short or wrongly answers any
file of the site."""
import base64
import functools
import http.server
import os
import re
import struct
import threading
import zlib

from kit.browser import Server

MiB = 1 << 20
PORTAL = b"<!doctype html><title>Wi-Fi</title><p>Please log in to the Wi-Fi to go on.</p>"


def deflated(mib, unit=b"\0", gzip=False):
    """`mib` MiB of `unit` over and over (each MiB cut to whole units), deflated raw or as
    gzip: about a thousandth of its size. A full flush starts the packer afresh, so every MiB
    after the first packs to the same bytes: packed once and repeated, not hundreds of times
    over; gzip's check is of all of them."""
    chunk = unit * (MiB // len(unit))
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    first = packer.compress(chunk) + packer.flush(zlib.Z_FULL_FLUSH)
    again = packer.compress(chunk) + packer.flush(zlib.Z_FULL_FLUSH)
    packed = first + again * (mib - 1) + packer.flush()
    if not gzip:
        return packed
    crc = 0
    for _ in range(mib):
        crc = zlib.crc32(chunk, crc)
    header = b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff"  # deflate, no name, no time
    return header + packed + struct.pack("<II", crc, (len(chunk) * mib) & 0xffffffff)


def link_bomb(mib, unit=b"\0"):
    """A link's fragment that inflates to `mib` MiB of `unit`: about mib KiB long."""
    return base64.urlsafe_b64encode(deflated(mib, unit)).decode().rstrip("=")


@functools.cache
def comments_gzipped():
    """300 MiB of comment lines gzipped to under 1 MiB: packed once, for every server."""
    return deflated(300, b"# a comment, over and over, to make a body that packs small\n",
                    gzip=True)


class HostileServer:
    """The site from `directory`, kept alive across connections (HTTP/1.1), with faults:
      /f/KIND/FILE   FILE, with every .wasm (KIND ending in -wasm), the program's .js (-js),
                     the pages' own modules (-module) or every trace script (-trace) served
                     as KIND says; no worker there (sw.js is 404), so that each case is the
                     network's
      faults         {file: KIND} for the site's own paths
      pretty         *.html answered 308 with the path without it, which serves the page
    KIND: cut (closed unanswered), stall (half the body, then silence), truncated (half the
    body, then closed), short (half the body, said to be all), portal (a captive portal's
    page), other (the other page's program in its place), held (whole, once `released` is
    set). `asked` holds every path asked for. Bodies no static server gives:
      /endless       1000 MiB without a length, the connection closed after it
      /bomb.trace    300 MiB of comment lines gzipped to under 1 MiB (comments_gzipped)"""

    def __init__(self, directory, port=0):
        self.directory, self.faults, self.pretty = directory, {}, False
        self.asked = set()
        self.gone, self.released = threading.Event(), threading.Event()
        outer = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                outer.asked.add(path)
                match = re.match(r"^/f/([a-z]+-(?:wasm|js|module|trace))/(.*)$", path)
                if match:
                    kind, target = match[1].rsplit("-", 1)
                    name = match[2]
                    if name == "sw.js":
                        return self.send_error(404)
                    program = name in ("plivora.js", "replay.js")
                    if (name.endswith(".wasm") if target == "wasm" else
                            program if target == "js" else
                            name.endswith(".trace") if target == "trace" else
                            name.endswith(".js") and not program):
                        return self.fault(kind, name)
                    self.path = "/" + name
                    return super().do_GET()
                name = path.lstrip("/")
                if name == "endless":
                    return self.endless()
                if name == "bomb.trace":
                    return self.whole(comments_gzipped(), "text/plain", "gzip")
                if name in outer.faults:
                    return self.fault(outer.faults[name], name)
                if outer.pretty and name.endswith(".html"):
                    pretty = "/" + ("" if name == "index.html" else name[:-5])
                    query = self.path[len(path):]
                    self.send_response(308)
                    self.send_header("Location", pretty + query)
                    self.send_header("Content-Length", "0")
                    return self.end_headers()
                if outer.pretty and name and "." not in name.rsplit("/", 1)[-1]:
                    self.path = "/" + name + ".html" + self.path[len(path):]
                if not outer.pretty and name and "." not in name.rsplit("/", 1)[-1]:
                    return self.send_error(404)
                return super().do_GET()

            def fault(self, kind, name):
                if kind == "held":
                    outer.released.wait(180)
                    self.path = "/" + name
                    return super().do_GET()
                if kind == "other":
                    other = {"plivora.wasm": "replay.wasm", "replay.wasm": "plivora.wasm"}
                    self.path = "/" + other[name]
                    return super().do_GET()
                if kind == "cut":
                    self.close_connection = True
                    return
                if kind == "portal":
                    body, kind_type = PORTAL, "text/html"
                else:
                    with open(os.path.join(outer.directory, name), "rb") as f:
                        body = f.read()
                    kind_type = self.guess_type(name)
                half = body[:len(body) // 2]
                self.send_response(200)
                self.send_header("Content-Type", kind_type)
                self.send_header("Content-Length",
                                 str(len(half) if kind == "short" else len(body)))
                self.end_headers()
                self.wfile.write(half if kind in ("short", "stall", "truncated") else body)
                self.wfile.flush()
                if kind == "stall":
                    outer.gone.wait(180)
                self.close_connection = kind != "short"

            def endless(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Connection", "close")
                self.end_headers()  # no length: the body ends when the connection does
                self.close_connection = True
                chunk = b"# endless\n" * (MiB // 10)
                try:
                    for _ in range(1000):
                        self.wfile.write(chunk)
                except (BrokenPipeError, ConnectionResetError):
                    pass

            def whole(self, body, kind_type, encoding):
                self.send_response(200)
                self.send_header("Content-Type", kind_type)
                self.send_header("Content-Encoding", encoding)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                try:
                    self.wfile.write(body)
                except (BrokenPipeError, ConnectionResetError):
                    self.close_connection = True

            def end_headers(self):
                self.send_header("Cache-Control", "no-store")
                super().end_headers()

        handler = functools.partial(Handler, directory=directory)
        self.server = Server(handler, port)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        """Gone: no more connections, and the open ones closed."""
        self.gone.set()
        self.server.close()

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.close()
