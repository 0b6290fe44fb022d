"""A software token (SoftHSM 2) in a folder of its own, holding a key generated on it.

    token = SoftToken(folder)             initialises the token, generates an RSA key on it
    token.env                             SOFTHSM2_CONF, for any process that uses the module
    token.public_key                      the key's public half, PEM
    token.store_certificate(cert_pem)     puts a certificate beside the key
    token.key_uri, token.cert_uri         their RFC 7512 URIs

The private key never leaves the token: signing goes through the module, as with a USB token
or an HSM.
"""

import os
import subprocess

MODULE = "/usr/lib/softhsm/libsofthsm2.so"
LABEL = "updater-test"
PIN = "4711-test"
SO_PIN = "so-0815-test"


def run(command, env):
    result = subprocess.run(command, env=dict(os.environ, **env), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed:\n%s" % (command[0], result.stdout))


class SoftToken:
    module = MODULE
    pin = PIN
    key_uri = "pkcs11:token=%s;object=signer;type=private" % LABEL
    cert_uri = "pkcs11:token=%s;object=signer;type=cert" % LABEL

    def __init__(self, folder):
        tokens = os.path.join(folder, "tokens")
        os.makedirs(tokens)
        config = os.path.join(folder, "softhsm2.conf")
        with open(config, "w") as f:
            f.write("directories.tokendir = %s\nobjectstore.backend = file\n"
                    "log.level = ERROR\n" % tokens)
        self.env = {"SOFTHSM2_CONF": config}
        self.folder = folder
        run(["softhsm2-util", "--init-token", "--free", "--label", LABEL, "--pin", PIN,
             "--so-pin", SO_PIN], self.env)
        self._tool("--keypairgen", "--key-type", "rsa:2048", "--id", "01", "--label", "signer")
        public_der = os.path.join(folder, "signer-public.der")
        self._tool("--read-object", "--type", "pubkey", "--id", "01", "-o", public_der)
        self.public_key = os.path.join(folder, "signer-public.pem")
        run(["openssl", "pkey", "-pubin", "-inform", "DER", "-in", public_der,
             "-out", self.public_key], {})

    def store_certificate(self, cert_pem):
        der = os.path.join(self.folder, "signer-cert.der")
        run(["openssl", "x509", "-in", cert_pem, "-outform", "DER", "-out", der], {})
        self._tool("--write-object", der, "--type", "cert", "--id", "01", "--label", "signer")

    def _tool(self, *args):
        # The test token's PIN on pkcs11-tool's command line is harmless; the release's own
        # signing never takes one there.
        run(["pkcs11-tool", "--module", MODULE, "--token-label", LABEL, "--login",
             "--pin", PIN, *args], self.env)
