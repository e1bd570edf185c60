"""Per-run certificate authority and server certificate, made with the openssl command line.

Every server start gets a fresh CA, so a client only trusts this run's server when it is
given DIR/ca.pem. The extensions are the ones libcurl with OpenSSL 3 checks when peer and
host verification are both on.
"""
import os
import secrets
import subprocess

VALIDITY_DAYS = "3"
CA_SUBJECT = "/O=Lumora Test/CN=Lumora Test CA"
SERVER_SUBJECT = "/O=Lumora Test/CN=127.0.0.1"

CA_EXTENSIONS = [
    "basicConstraints=critical,CA:TRUE",
    "keyUsage=critical,keyCertSign,cRLSign",
    "subjectKeyIdentifier=hash",
]

SERVER_EXTENSIONS = """\
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid,issuer
"""

KEY_OPTIONS = ["-newkey", "rsa:2048", "-nodes"]


class CertificateError(Exception):
    pass


def run_openssl(args):
    try:
        result = subprocess.run(["openssl", *args], capture_output=True, text=True)
    except FileNotFoundError:
        raise CertificateError("the openssl command line program is not installed")
    if result.returncode != 0:
        raise CertificateError(f"openssl {args[0]} failed: {result.stderr.strip()}")


def make_ca(tls_dir, ca_pem):
    ca_key = os.path.join(tls_dir, "ca.key")
    extensions = [arg for ext in CA_EXTENSIONS for arg in ("-addext", ext)]
    run_openssl(["req", "-x509", *KEY_OPTIONS, "-keyout", ca_key, "-out", ca_pem,
                 "-days", VALIDITY_DAYS, "-subj", CA_SUBJECT, *extensions])
    return ca_key


def make_server_certificate(tls_dir, ca_pem, ca_key):
    server_key = os.path.join(tls_dir, "server.key")
    server_csr = os.path.join(tls_dir, "server.csr")
    server_pem = os.path.join(tls_dir, "server.pem")
    extensions_file = os.path.join(tls_dir, "server.ext")
    with open(extensions_file, "w") as f:
        f.write(SERVER_EXTENSIONS)
    run_openssl(["req", "-new", *KEY_OPTIONS, "-keyout", server_key, "-out", server_csr,
                 "-subj", SERVER_SUBJECT])
    # A random serial instead of -CAcreateserial: no serial file to keep between runs.
    run_openssl(["x509", "-req", "-in", server_csr, "-CA", ca_pem, "-CAkey", ca_key,
                 "-set_serial", str(secrets.randbits(63)), "-days", VALIDITY_DAYS,
                 "-extfile", extensions_file, "-out", server_pem])
    return server_pem, server_key


def make_certificates(state_dir):
    """Writes STATE/ca.pem and the server's files under STATE/tls; returns (cert, key) paths."""
    tls_dir = os.path.join(state_dir, "tls")
    os.makedirs(tls_dir, exist_ok=True)
    ca_pem = os.path.join(state_dir, "ca.pem")
    ca_key = make_ca(tls_dir, ca_pem)
    return make_server_certificate(tls_dir, ca_pem, ca_key)
