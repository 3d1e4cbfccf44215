#!/usr/bin/env python3
"""Proves the test server answers queries over the client REST protocol: a POST to
/v1/statement followed through nextUri until the query ends. The server's URL comes from
trino.env in TRINO_STATE_DIR (written by trino-server.sh start) or from TRINO_URL."""

import json
import os
import sys
import time
import urllib.error
import urllib.request

DEADLINE_SECONDS = 120
# The server is on loopback: a proxy from the environment must not see the requests.
OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def server_url():
    if os.environ.get("TRINO_URL"):
        return os.environ["TRINO_URL"]
    state = os.environ.get("TRINO_STATE_DIR")
    if not state:
        sys.exit("set TRINO_STATE_DIR (or TRINO_URL) to the running test server")
    with open(os.path.join(state, "trino.env")) as env:
        for line in env:
            key, _, value = line.strip().partition("=")
            if key == "TRINO_URL":
                return value
    sys.exit(f"no TRINO_URL in {state}/trino.env")


def request(url, body=None):
    headers = {"X-Trino-User": "nimbusway-test", "X-Trino-Source": "nimbusway-smoke"}
    req = urllib.request.Request(url, data=body, headers=headers,
                                 method="POST" if body is not None else "GET")
    for attempt in range(5):
        try:
            with OPENER.open(req, timeout=30) as response:
                return json.load(response)
        except urllib.error.HTTPError as error:
            # Only GETs of nextUri are safe to repeat; a repeated POST could run the query twice.
            if body is None and error.code in (502, 503, 504) and attempt < 4:
                time.sleep(0.5 * (attempt + 1))
                continue
            raise


def run(base, sql):
    """Rows of one statement; raises with the server's message when the query fails."""
    deadline = time.monotonic() + DEADLINE_SECONDS
    result = request(base + "/v1/statement", sql.encode())
    rows = []
    while True:
        rows.extend(result.get("data", []))
        if "error" in result:
            raise RuntimeError(f"{sql}: {result['error'].get('message')}")
        if "nextUri" not in result:
            return rows
        if time.monotonic() > deadline:
            raise TimeoutError(f"{sql}: no result within {DEADLINE_SECONDS} s")
        result = request(result["nextUri"])


def main():
    base = server_url()
    checks = [
        ("SELECT count(*) FROM tpch.tiny.nation", [[25]]),
        ("CREATE TABLE memory.default.smoke AS SELECT * FROM (VALUES (1, 'a'), (2, 'b')) t(id, name)",
         [[2]]),
        ("SELECT name FROM memory.default.smoke ORDER BY id", [["a"], ["b"]]),
        ("DROP TABLE memory.default.smoke", []),
    ]
    # A table left by an interrupted earlier run of a reused server would fail the CREATE.
    run(base, "DROP TABLE IF EXISTS memory.default.smoke")
    failed = 0
    for sql, expected in checks:
        rows = run(base, sql)
        if rows != expected:
            print(f"FAIL {sql}: got {rows}, expected {expected}")
            failed += 1
        else:
            print(f"ok   {sql}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
