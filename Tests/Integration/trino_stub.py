#!/usr/bin/python3
"""A tiny HTTP server that speaks just enough of Trino's client protocol to inject the faults a
real server cannot produce on demand (503 sequences, broken pages, HTML error pages).

It binds 127.0.0.1 on a free port and prints that port on the first line of its output.
Control, all JSON:
  POST /__script   {"responses": [{"path": "/v1/statement", "status": 503, "headers": [[n, v]],
                    "body": "...", "content_type": "..."}, ...]}
                   queues answers; a request takes the first queued answer of its path, else
                   the default one. "repeat": n on an answer serves it n times (-1: always).
                   Faults: "delay": seconds to wait before answering (a server that accepts
                   and stalls); "hold": a gate's name keeps the answer until that gate is
                   released (an answer that comes exactly when the test says); "drop": true
                   closes the connection without an answer;
                   "body_parts": [[text, count], ...] builds a large body (text repeated) in
                   place of "body", for deep or huge pages.
  GET  /__requests the recorded requests: method, path, headers (list of pairs), body
  POST /__release  {"gate": name} lets the answers held by that gate go (also those to come)
  POST /__reset    forgets answers and requests, and releases every gate
"""
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
SCRIPT = []
REQUESTS = []
GATES = {}


def gate(name):
    with LOCK:
        return GATES.setdefault(name, threading.Event())


def default_answer(handler, path):
    port = handler.server.server_address[1]
    if path == "/v1/info":
        return 200, [], json.dumps({"nodeVersion": {"version": "476"}, "coordinator": True}), "application/json"
    if path == "/v1/statement":
        return 200, [], json.dumps({
            "id": "q1",
            "nextUri": "http://127.0.0.1:%d/v1/statement/executing/q1/1" % port,
            "stats": {"state": "QUEUED"},
        }), "application/json"
    if path.startswith("/v1/statement/executing/"):
        return 200, [], json.dumps({
            "id": "q1",
            "columns": [{"name": "_col0", "type": "varchar",
                         "typeSignature": {"rawType": "varchar", "arguments": []}}],
            "data": [["476"]],
            "stats": {"state": "FINISHED"},
        }), "application/json"
    if handler.command == "DELETE":
        return 204, [], "", "text/plain"
    return 404, [], "not found", "text/plain"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def _send(self, status, headers, body, content_type):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def _handle(self):
        body = self._body()
        path = self.path.split("?")[0]
        if path == "/__script":
            with LOCK:
                SCRIPT.extend(json.loads(body)["responses"])
            return self._send(200, [], "{}", "application/json")
        if path == "/__reset":
            with LOCK:
                SCRIPT.clear()
                REQUESTS.clear()
                for event in GATES.values():
                    event.set()
                GATES.clear()
            return self._send(200, [], "{}", "application/json")
        if path == "/__release":
            gate(json.loads(body)["gate"]).set()
            return self._send(200, [], "{}", "application/json")
        if path == "/__requests":
            with LOCK:
                data = json.dumps(REQUESTS)
            return self._send(200, [], data, "application/json")
        with LOCK:
            REQUESTS.append({"method": self.command, "path": self.path,
                             "headers": [[k, v] for k, v in self.headers.items()],
                             "body": body.decode("utf-8", "replace")})
            answer = None
            for index, candidate in enumerate(SCRIPT):
                if candidate.get("path") == path and candidate.get("method", self.command) == self.command:
                    answer = candidate
                    repeat = candidate.get("repeat", 1)
                    if repeat > 0:
                        candidate["repeat"] = repeat - 1
                        if repeat == 1:
                            del SCRIPT[index]
                    break
        if answer is None:
            return self._send(*default_answer(self, path))
        if answer.get("delay"):
            time.sleep(answer["delay"])
        if answer.get("hold"):
            gate(answer["hold"]).wait()
        if answer.get("drop"):
            self.close_connection = True
            return
        body = answer.get("body", "")
        if "body_parts" in answer:
            body = "".join(text * count for text, count in answer["body_parts"])
        try:
            self._send(answer.get("status", 200), answer.get("headers", []), body,
                       answer.get("content_type", "application/json"))
        except (BrokenPipeError, ConnectionResetError):
            # The client gave up waiting.
            self.close_connection = True

    do_GET = _handle
    do_POST = _handle
    do_DELETE = _handle
    do_PUT = _handle


class Server(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A client that gave up on an answer (a cut transfer) is part of the tests.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def serve(server):
    """Prints the server's port on the first line, then serves until standard input closes."""
    server.daemon_threads = True
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()
    # Ends with its parent: a closed standard input stops the server.
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    server.serve_forever()


def main():
    serve(Server(("127.0.0.1", 0), Handler))


if __name__ == "__main__":
    main()
