#!/usr/bin/python3
"""A small HTTP server for the script web-transfer tests, on the loopback at a free port (the
port is printed as the first line). GET /hello answers "hello world"; GET /chunks answers three
chunks of a chunked body, sent apart; GET /headers answers the request's header lines; POST or
PUT /echo answers the method, the body's length and the body."""
import http.server
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, body, kind="text/plain"):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/hello":
            self.reply(b"hello world")
        elif self.path == "/headers":
            self.reply(str(self.headers).encode())
        elif self.path == "/chunks":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for part in (b"part1", b"part2", b"part3"):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                self.wfile.flush()
                time.sleep(0.05)
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.send_error(404)

    def echo(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.reply(b"%s %d\n%s" % (self.command.encode(), len(body), body))

    do_POST = echo
    do_PUT = echo


class Server(http.server.ThreadingHTTPServer):
    # A client that aborts its transfer (the tests do) is no error of the server's.
    def handle_error(self, request, client_address):
        pass


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
