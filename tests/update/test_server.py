#!/usr/bin/env python3
"""Loopback HTTP/HTTPS server for the update tests.

Usage: test_server.py ROUTES_FILE LOG_FILE [CERT KEY]

Listens on 127.0.0.1 on a port of the system's choosing and prints the port
on its first line of output. Every request is appended to LOG_FILE as one
JSON line {"head": ..., "body": ...} (Latin-1 text) before the reply goes out.
ROUTES_FILE (read again for every request) maps a request path to a reply:

  status      status line text after "HTTP/1.1 ", default "200 OK"
  headers     list of [name, value], sent as given
  body        text (UTF-8), or body_hex, or body_size (bytes of a pattern)
  chunked     send the body in chunks of 1000 bytes
  close_after send only this many body bytes, then close
  delay       seconds to wait before the reply
  trickle     seconds to wait between pieces of 1000 body bytes
  hang        never reply; keep the connection open
  endless     after the headers, send blanks until the client goes away
A path missing from the routes gets 404.
"""
import json
import socket
import ssl
import sys
import threading
import time


def pattern(n):
    unit = bytes(range(256))
    return (unit * (n // 256 + 1))[:n]


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None, None
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(rest) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        rest += chunk
    return head.decode("latin-1"), rest.decode("latin-1")


def body_of(route):
    if "body_hex" in route:
        return bytes.fromhex(route["body_hex"])
    if "body_size" in route:
        return pattern(route["body_size"])
    return route.get("body", "").encode("utf-8")


def serve(conn, routes_file, log_file, lock):
    try:
        head, body = read_request(conn)
        if head is None:
            return
        with lock:
            with open(log_file, "a", encoding="utf-8") as log:
                log.write(json.dumps({"head": head, "body": body}) + "\n")
        target = head.split("\r\n")[0].split(" ")[1]
        with open(routes_file, encoding="utf-8") as f:
            routes = json.load(f)
        route = routes.get(target)
        if route is None:
            route = {"status": "404 Not Found", "headers": [["Content-Length", "0"]]}
        if route.get("hang"):
            time.sleep(3600)
            return
        time.sleep(route.get("delay", 0))
        payload = body_of(route)
        out = ("HTTP/1.1 " + route.get("status", "200 OK") + "\r\n").encode("latin-1")
        for name, value in route.get("headers", []):
            out += (name + ": " + value + "\r\n").encode("latin-1")
        if route.get("chunked"):
            out += b"Transfer-Encoding: chunked\r\n"
        out += b"Connection: close\r\n\r\n"
        conn.sendall(out)
        if route.get("endless"):
            block = b" " * 65536
            while True:
                conn.sendall(block)
        if "close_after" in route:
            payload = payload[: route["close_after"]]
        trickle = route.get("trickle", 0)
        for i in range(0, len(payload), 1000):
            piece = payload[i : i + 1000]
            if route.get("chunked"):
                piece = b"%x\r\n" % len(piece) + piece + b"\r\n"
            conn.sendall(piece)
            if trickle:
                time.sleep(trickle)
        if route.get("chunked") and "close_after" not in route:
            conn.sendall(b"0\r\n\r\n")
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    routes_file, log_file = sys.argv[1], sys.argv[2]
    context = None
    if len(sys.argv) > 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(listener.getsockname()[1], flush=True)
    lock = threading.Lock()
    while True:
        conn, _ = listener.accept()

        def run(c=conn):
            if context is not None:
                try:
                    c.settimeout(10)
                    c = context.wrap_socket(c, server_side=True)
                    c.settimeout(None)
                except (OSError, ssl.SSLError):
                    c.close()
                    return
            serve(c, routes_file, log_file, lock)

        threading.Thread(target=run, daemon=True).start()


if __name__ == "__main__":
    main()
