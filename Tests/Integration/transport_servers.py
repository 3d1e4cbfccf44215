"""The listeners of the transport tests, in one process (asyncio), each on a port of its own:

  crl         plain HTTP: /<name>.crl serves STATE/<name>.crl (DER); /stall.crl answers nothing
              for a long time (an unreachable revocation list)
  tls:<name>  TLS with a certificate of STATE/<name>.pem, forwarding the bytes to a target
              (host:port); options: tls12 (TLS 1.2 at most), client (a client certificate of the
              CA is required, and its subject is logged to STATE/<name>.clients), target_tls (the
              target is reached over TLS, verified for "localhost" by the CA: Trino's HTTPS port,
              which then writes https addresses of this listener into its answers)

Usage: transport_servers.py STATE CA_FILE LISTENER... where a listener is
  crl=PORT  or  tls=NAME,PORT,TARGET_HOST:TARGET_PORT[,tls12][,client]
It writes STATE/servers.ready once every listener listens, and runs until it is terminated.
"""

import asyncio
import os
import signal
import ssl
import sys

STALL_SECONDS = 60


async def pipe(reader, writer):
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            writer.write(data)
            await writer.drain()
    except (ConnectionError, ssl.SSLError, OSError):
        pass
    finally:
        try:
            writer.close()
        except Exception:
            pass


def tls_listener(state, ca_file, name, target, options):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(state, name + ".pem"))
    if "tls12" in options:
        context.maximum_version = ssl.TLSVersion.TLSv1_2
    if "client" in options:
        context.verify_mode = ssl.CERT_REQUIRED
        context.load_verify_locations(ca_file)
    host, port = target.rsplit(":", 1)
    target_context = None
    if "target_tls" in options:
        target_context = ssl.create_default_context(cafile=ca_file)

    async def handle(reader, writer):
        peer = writer.get_extra_info("peercert")
        if peer:
            subject = ",".join("=".join(part) for entry in peer.get("subject", ()) for part in entry)
            with open(os.path.join(state, name + ".clients"), "a") as log:
                log.write(subject + "\n")
        try:
            target_reader, target_writer = await asyncio.open_connection(
                host, int(port), ssl=target_context, server_hostname="localhost" if target_context else None)
        except (OSError, ssl.SSLError):
            writer.close()
            return
        await asyncio.gather(pipe(reader, target_writer), pipe(target_reader, writer))

    return handle, context


def crl_listener(state):
    async def handle(reader, writer):
        try:
            request = await reader.readuntil(b"\r\n\r\n")
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError):
            writer.close()
            return
        path = request.split(b" ")[1].decode("ascii", "replace") if b" " in request else "/"
        name = os.path.basename(path)
        if name == "stall.crl":
            await asyncio.sleep(STALL_SECONDS)
            writer.close()
            return
        file = os.path.join(state, name)
        if name.endswith(".crl") and os.path.isfile(file):
            with open(file, "rb") as source:
                body = source.read()
            head = b"HTTP/1.1 200 OK\r\nContent-Type: application/pkix-crl\r\n"
        else:
            body = b"no such list\n"
            head = b"HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n"
        writer.write(head + b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)
        try:
            await writer.drain()
        finally:
            writer.close()

    return handle, None


async def main(state, ca_file, listeners):
    servers = []
    for listener in listeners:
        kind, _, value = listener.partition("=")
        if kind == "crl":
            handle, context = crl_listener(state)
            port = int(value)
        elif kind == "tls":
            name, port, target, *options = value.split(",")
            handle, context = tls_listener(state, ca_file, name, target, options)
            port = int(port)
        else:
            sys.exit(f"unknown listener {listener}")
        servers.append(await asyncio.start_server(handle, "127.0.0.1", port, ssl=context))
    with open(os.path.join(state, "servers.ready"), "w") as ready:
        ready.write(str(os.getpid()) + "\n")
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    await stop.wait()
    for server in servers:
        server.close()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
