#!/usr/bin/env python3
"""Runs the client's TLS test against a real TLS server on 127.0.0.1.

tls_peer.py WINE_RUN PREFIX TEST_EXE

A certificate for "localhost" is made for this run. First it is trusted
nowhere: the client must refuse the server. Then it is added to the prefix's
trusted roots (the registry store Wine's crypt32 reads) and the client must
get the answer; the same server reached as 127.0.0.1, a name the certificate
does not carry, must still be refused. The certificate leaves the prefix
again at the end. The server answers at most a few requests and stops with
the script.
"""
import hashlib
import http.server
import os
import ssl
import subprocess
import sys
import tempfile
import threading

ROOT_KEY = r"HKLM\Software\Microsoft\SystemCertificates\Root\Certificates"


class Handler(http.server.BaseHTTPRequestHandler):
    seen = []

    def do_GET(self):
        Handler.seen.append(self.path)
        body = b"over tls"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def make_certificate(folder):
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                    "-addext", "basicConstraints=critical,CA:TRUE"], check=True, capture_output=True)
    der = subprocess.run(["openssl", "x509", "-in", cert, "-outform", "DER"], check=True,
                         capture_output=True).stdout
    return key, cert, der


def wine(wine_run, prefix, *args, env=None):
    return subprocess.run([wine_run, prefix, *args], env=env, capture_output=True, text=True, timeout=240)


def run_case(wine_run, prefix, exe, url, expect):
    env = dict(os.environ, TESSARINE_TLS_URL=url, TESSARINE_TLS_EXPECT=expect)
    done = wine(wine_run, prefix, exe, "--gtest_filter=TlsPeerTest.*", env=env)
    print(f"== {url} ({expect}): exit {done.returncode}")
    if done.returncode != 0:
        print(done.stdout[-3000:], done.stderr[-2000:])
    return done.returncode == 0


def main():
    wine_run, prefix, exe = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        key, cert, der = make_certificate(folder)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        server.timeout = 30
        threading.Thread(target=server.serve_forever, daemon=True).start()
        port = server.server_address[1]
        thumbprint = hashlib.sha1(der).hexdigest().upper()
        # A serialized store element: property 32 (the encoded certificate).
        blob = (32).to_bytes(4, "little") + (1).to_bytes(4, "little") + len(der).to_bytes(4, "little") + der
        key_path = ROOT_KEY + "\\" + thumbprint
        ok = run_case(wine_run, prefix, exe, f"https://localhost:{port}/untrusted", "refused")
        try:
            added = wine(wine_run, prefix, "reg", "add", key_path, "/v", "Blob", "/t", "REG_BINARY", "/d",
                         blob.hex(), "/f")
            if added.returncode != 0:
                print("could not trust the certificate:", added.stderr)
                return 1
            ok &= run_case(wine_run, prefix, exe, f"https://localhost:{port}/trusted", "answer")
            ok &= run_case(wine_run, prefix, exe, f"https://127.0.0.1:{port}/wrong-name", "refused")
        finally:
            wine(wine_run, prefix, "reg", "delete", key_path, "/f")
        server.shutdown()
        print("server saw:", Handler.seen)
        if Handler.seen != ["/trusted"]:
            print("expected the server to answer only the trusted request")
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
