#!/usr/bin/python3
"""A Trino front door that asks for an OpenID Connect browser sign-in, over HTTPS, for the tests of
the sign-in and the access-token cache (a real Trino would need a whole identity provider).

    oidc_stub.py CERT_PEM BACKEND_URL

CERT_PEM holds the key and the certificate for "localhost"; BACKEND_URL is an unauthenticated test
Trino. The stub binds 127.0.0.1 on a free port and prints that port on the first line of its output;
it ends when its standard input closes.

A submission (POST /v1/statement) without a bearer token the stub handed out answers 401 with the
challenge `Bearer x_redirect_server="<sign-in page>", x_token_server="<token server>"`. The sign-in
page, visited by the test browser, completes the sign-in; the token server answers {"nextUri": ...}
until then, and {"token": ...} afterwards. Accepted submissions, and every other request (pages of
results, the server information: Trino's own are public), are passed to the backend as the token's
user, with the backend's address in the answers replaced by the stub's.

Control, all JSON:
  POST /__control {"mode": "normal" | "error" | "never", "user": NAME, "revoke": true,
                   "mint": {"user": NAME, "exp": SECONDS}}
                  mode "error": the token server answers {"error": "x"}; "never": the sign-in
                  never completes; "revoke" refuses every token handed out so far; "mint" answers
                  {"token": ...}, a token the stub accepts. Tokens are JWT-shaped, with "sub" and
                  "exp" (one hour unless given).
  GET  /__state   {"visits": [url...], "polls": n, "submissions": [{"bearer": token or null,
                   "accepted": bool}...]}
"""
import base64
import http.client
import json
import secrets
import ssl
import sys
import threading
import time
import urllib.parse

import trino_stub

LOCK = threading.Lock()
STATE = {"mode": "normal", "user": "oidcuser", "tokens": {}, "signins": {}, "visits": [], "polls": 0,
         "submissions": []}
HOP_HEADERS = {"host", "content-length", "connection", "authorization", "transfer-encoding", "accept-encoding"}


def b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def mint(user, exp=None):
    payload = {"sub": user, "exp": int(exp if exp is not None else time.time() + 3600)}
    token = ".".join([b64(b'{"alg":"none","typ":"JWT"}'), b64(json.dumps(payload).encode()),
                      b64(secrets.token_bytes(16))])
    STATE["tokens"][token] = user
    return token


class Handler(trino_stub.Handler):
    """Answers as described above; the fault stub's handler gives the way of answering."""

    def _own_url(self):
        return "https://localhost:%d" % self.server.server_address[1]

    def _forward(self, body, user):
        backend = urllib.parse.urlsplit(self.server.backend)
        connection = http.client.HTTPConnection(backend.hostname, backend.port, timeout=120)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_HEADERS}
        if user is not None:
            headers = {k: v for k, v in headers.items() if k.lower() != "x-trino-user"}
            headers["X-Trino-User"] = user
        connection.request(self.command, self.path, body=body or None, headers=headers)
        answer = connection.getresponse()
        data = answer.read().replace(self.server.backend.encode(), self._own_url().encode())
        passed = [(k, v) for k, v in answer.getheaders() if k.lower().startswith("x-trino-")]
        connection.close()
        self._send(answer.status, passed, data, answer.getheader("Content-Type", "application/json"))

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = self.path.split("?")[0]
        if path == "/__control":
            request = json.loads(body or b"{}")
            with LOCK:
                answer = {}
                for key in ("mode", "user"):
                    if key in request:
                        STATE[key] = request[key]
                if request.get("revoke"):
                    STATE["tokens"].clear()
                if "mint" in request:
                    answer["token"] = mint(request["mint"].get("user", STATE["user"]), request["mint"].get("exp"))
            return self._send(200, [], json.dumps(answer), "application/json")
        if path == "/__state":
            with LOCK:
                state = {key: STATE[key] for key in ("visits", "polls", "submissions")}
                return self._send(200, [], json.dumps(state), "application/json")
        if path.startswith("/oauth2/sign-in/"):
            with LOCK:
                STATE["visits"].append(self._own_url() + self.path)
                signin = STATE["signins"].get(path.rsplit("/", 1)[1])
                if signin is not None and STATE["mode"] == "normal":
                    signin["token"] = mint(STATE["user"])
            return self._send(200, [], "<html><body>Signed in.</body></html>", "text/html")
        if path.startswith("/oauth2/token/"):
            with LOCK:
                STATE["polls"] += 1
                signin = STATE["signins"].get(path.rsplit("/", 1)[1])
                if signin is None or STATE["mode"] == "error":
                    answer = {"error": "x"}
                elif signin.get("token"):
                    answer = {"token": signin["token"]}
                else:
                    answer = {"nextUri": self._own_url() + path}
            return self._send(200, [], json.dumps(answer), "application/json")
        user = None
        if self.command == "POST" and path == "/v1/statement":
            authorization = self.headers.get("Authorization", "")
            bearer = authorization[7:] if authorization.startswith("Bearer ") else None
            with LOCK:
                user = STATE["tokens"].get(bearer)
                # An expired token is refused as Trino refuses one.
                if user is not None:
                    claims = json.loads(base64.urlsafe_b64decode(bearer.split(".")[1] + "=="))
                    if claims["exp"] <= time.time():
                        user = None
                STATE["submissions"].append({"bearer": bearer, "accepted": user is not None})
                if user is None:
                    signin = secrets.token_hex(8)
                    STATE["signins"][signin] = {}
            if user is None:
                challenge = 'Bearer x_redirect_server="%s/oauth2/sign-in/%s", x_token_server="%s/oauth2/token/%s"' % (
                    self._own_url(), signin, self._own_url(), signin)
                return self._send(401, [("WWW-Authenticate", challenge)], "Unauthorized", "text/plain")
        self._forward(body, user)

    do_GET = _handle
    do_POST = _handle
    do_DELETE = _handle


def main():
    server = trino_stub.Server(("127.0.0.1", 0), Handler)
    server.backend = sys.argv[2].rstrip("/")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    trino_stub.serve(server)


if __name__ == "__main__":
    main()
