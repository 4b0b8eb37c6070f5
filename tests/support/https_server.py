#!/usr/bin/env python3
"""A test HTTPS server on 127.0.0.1: answers every GET or POST with 200 and the body "secure".
Prints its port on the first line, stops when its standard input closes, or after 30 minutes should the test
process hang (a busy machine may take minutes over one test)."""
import http.server
import ssl
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    def reply(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        body = b"secure"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    do_GET = reply
    do_POST = reply

    def log_message(self, *args):
        pass


def main():
    cert, key = sys.argv[1], sys.argv[2]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)

    def stop_when_told():
        sys.stdin.read()
        server.shutdown()

    threading.Thread(target=stop_when_told, daemon=True).start()
    backstop = threading.Timer(1800, server.shutdown)
    backstop.daemon = True
    backstop.start()
    server.serve_forever()


if __name__ == "__main__":
    main()
