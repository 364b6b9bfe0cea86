#!/usr/bin/env python3
"""A small update server for the demo: serves a folder over HTTP on a loopback address, slowly
enough that the progress of each file can be watched, and logs every request it answers."""
import argparse
import http.server
import os
import sys
import time


class SlowFileHandler(http.server.SimpleHTTPRequestHandler):
    rate = 1 << 20  # bytes per second
    stall = None  # a path whose body stops after its first block, the connection left open

    def copyfile(self, source, outputfile):
        block = 32768
        delay = block / self.rate
        while True:
            data = source.read(block)
            if not data:
                break
            outputfile.write(data)
            outputfile.flush()
            if self.stall is not None and self.path == self.stall:
                # Until the client gives up and closes, or the server is stopped.
                self.connection.settimeout(0.2)
                while True:
                    try:
                        if not self.connection.recv(1):
                            return
                    except TimeoutError:
                        continue
                    except OSError:
                        return
            time.sleep(delay)

    def log_message(self, fmt, *args):
        sys.stdout.write("server: %s\n" % (fmt % args))
        sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--rate", type=int, default=1 << 20)
    parser.add_argument("--stall", help="request path whose body stalls after its first block")
    args = parser.parse_args()
    SlowFileHandler.rate = args.rate
    SlowFileHandler.stall = args.stall
    os.chdir(args.root)
    server = http.server.ThreadingHTTPServer((args.bind, args.port), SlowFileHandler)
    server.daemon_threads = True
    server.serve_forever()


if __name__ == "__main__":
    main()
