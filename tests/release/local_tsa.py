"""A time-stamping authority (RFC 3161) on 127.0.0.1 for the tests, with its own test CA.

    with LocalTsa(folder) as tsa:
        tsa.url        http://127.0.0.1:PORT/, answering timestamp queries
        tsa.ca         the CA certificate (PEM) that issued the TSA's certificate

The answers come from `openssl ts -reply`, one process per query, behind a small HTTP
responder on a free port that stops when the block ends. The CA also issues code-signing
certificates with a chosen validity (issue_signer), so that a test can verify a signature
at a moment after its certificate has expired.
"""

import http.server
import os
import subprocess
import tempfile
import threading

TSA_CONFIG = """\
[tsa]
default_tsa = tsa_config

[tsa_config]
serial = {folder}/tsa-serial
crypto_device = builtin
signer_cert = {folder}/tsa.pem
certs = {folder}/ca.pem
signer_key = {folder}/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def openssl(*args):
    result = subprocess.run(["openssl", *args], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise RuntimeError("openssl %s failed:\n%s" % (args[0], result.stdout))


class LocalTsa:
    def __init__(self, folder):
        self.folder = folder
        self.ca = os.path.join(folder, "ca.pem")
        self.ca_key = os.path.join(folder, "ca.key")
        self.config = os.path.join(folder, "tsa.cnf")
        self.server = None
        self.url = None

    def __enter__(self):
        self._make_ca()
        self._issue("tsa", "TAVRIN test time-stamping authority", days=30,
                    extensions=["basicConstraints=critical,CA:FALSE",
                                "keyUsage=critical,digitalSignature",
                                "extendedKeyUsage=critical,timeStamping"])
        with open(os.path.join(self.folder, "tsa-serial"), "w") as f:
            f.write("01\n")
        with open(self.config, "w") as f:
            f.write(TSA_CONFIG.format(folder=self.folder))
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), self._handler())
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()

    def issue_signer(self, name, days, public_key=None):
        """A code-signing certificate and key from the CA, valid for days from now; for
        public_key (a PEM file) when given, whose private key is kept elsewhere."""
        return self._issue(name, "TAVRIN Updater test signer " + name, days=days,
                           extensions=["basicConstraints=critical,CA:FALSE",
                                       "keyUsage=critical,digitalSignature",
                                       "extendedKeyUsage=codeSigning"],
                           public_key=public_key)

    def _make_ca(self):
        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                "-nodes", "-days", "30", "-subj", "/CN=TAVRIN test CA",
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                "-keyout", self.ca_key, "-out", self.ca)

    def _issue(self, name, subject, days, extensions, public_key=None):
        cert, key = (os.path.join(self.folder, name + suffix) for suffix in (".pem", ".key"))
        request = os.path.join(self.folder, name + ".csr")
        openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-subj", "/CN=" + subject, "-keyout", key, "-out", request)
        extfile = os.path.join(self.folder, name + ".ext")
        with open(extfile, "w") as f:
            f.write("".join(line + "\n" for line in extensions))
        forced = ["-force_pubkey", public_key] if public_key else []
        openssl("x509", "-req", "-in", request, "-CA", self.ca, "-CAkey", self.ca_key,
                "-CAcreateserial", "-days", str(days), "-extfile", extfile, *forced,
                "-out", cert)
        return cert, key

    def _handler(self):
        config = self.config

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                with tempfile.TemporaryDirectory() as work:
                    query_file, reply_file = (os.path.join(work, n) for n in ("q.tsq", "r.tsr"))
                    with open(query_file, "wb") as f:
                        f.write(query)
                    result = subprocess.run(
                        ["openssl", "ts", "-reply", "-config", config, "-queryfile", query_file,
                         "-out", reply_file], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                    if result.returncode != 0:
                        self.send_error(500, "openssl ts -reply failed")
                        return
                    with open(reply_file, "rb") as f:
                        reply = f.read()
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *args):
                pass

        return Handler
