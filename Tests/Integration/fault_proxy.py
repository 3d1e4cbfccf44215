#!/usr/bin/env python3
"""An HTTP proxy that breaks the exchanges between the driver and the test Trino on demand.

    fault_proxy.py UPSTREAM_PORT

prints the port it listens on (loopback) and forwards every request to 127.0.0.1:UPSTREAM_PORT,
rewriting the server's links in the answers to point back at itself. A POST to /__fault with a
JSON object arms a fault for the requests that follow (each request is forwarded to the server
first, so the server sees it):

    {"requests": "page" | "submission",   GETs of statement pages, or POSTs of statements
     "skip": 0,                           matching requests passed on whole before the fault
     "times": 1,                          matching requests the fault hits (-1: every later one)
     "fault": "truncate" | "short" | "close"}

  truncate  half of the body, then the connection closes; the answer has no length, so the cut
            body looks complete to the client
  short     half of the body of an answer whose Content-Length names all of it, then a close
  close     the connection closes before any byte of the answer

POST /__fault with {} disarms it. The proxy ends when its standard input closes."""

import http.client
import json
import socket
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

UPSTREAM = int(sys.argv[1])
lock = threading.Lock()
armed = {}


def matches(method, path):
    """True when this request gets the armed fault (counting it)."""
    with lock:
        if not armed:
            return False
        kind = armed["requests"]
        if kind == "page" and not (method == "GET" and path.startswith("/v1/statement/")):
            return False
        if kind == "submission" and not (method == "POST" and path == "/v1/statement"):
            return False
        if armed["skip"] > 0:
            armed["skip"] -= 1
            return False
        if armed["times"] == 0:
            return False
        if armed["times"] > 0:
            armed["times"] -= 1
        return True


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *arguments):
        pass

    def forward(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.path == "/__fault":
            with lock:
                armed.clear()
                armed.update(json.loads(body or b"{}"))
                armed.setdefault("skip", 0)
                armed.setdefault("times", 1)
            self.answer(200, [], b"{}")
            return
        fault = armed.get("fault") if matches(self.command, self.path) else None
        upstream = http.client.HTTPConnection("127.0.0.1", UPSTREAM, timeout=120)
        headers = {name: value for name, value in self.headers.items() if name.lower() != "connection"}
        upstream.request(self.command, self.path, body=body, headers=headers)
        response = upstream.getresponse()
        data = response.read()
        upstream.close()
        own = f"127.0.0.1:{self.server.server_port}".encode()
        for name in (b"127.0.0.1", b"localhost"):
            data = data.replace(name + b":" + str(UPSTREAM).encode(), own)
        kept = [(name, value) for name, value in response.getheaders()
                if name.lower() not in ("content-length", "transfer-encoding", "connection")]
        if fault == "close":
            self.close_now()
        elif fault == "truncate":
            self.send_response_only(response.status)
            for name, value in kept + [("Connection", "close")]:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.close_now()
        elif fault == "short":
            self.send_response_only(response.status)
            for name, value in kept + [("Content-Length", str(len(data)))]:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.close_now()
        else:
            self.answer(response.status, kept, data)

    def answer(self, status, headers, data):
        self.send_response_only(status)
        for name, value in headers + [("Content-Length", str(len(data)))]:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def close_now(self):
        self.close_connection = True
        try:
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    do_GET = do_POST = do_DELETE = do_PUT = forward


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_port, flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
