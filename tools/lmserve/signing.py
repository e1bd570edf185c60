"""Sign codes handed out by /api/code/base and the check of the signed API calls."""
import base64
import hashlib
import hmac
import secrets
import string
import subprocess
import threading

ALPHANUMERICS = string.ascii_letters + string.digits
KEY_ID_LENGTH = 10
SECRET_LENGTH = 32
SIGNED_HEADER_NAMES = ("j-x-apiv", "j-x-appv", "j-x-request-id", "j-x-timestamp")
SIGNATURE_HEADER = "j-signature"
REQUIRED_HEADERS = SIGNED_HEADER_NAMES + (SIGNATURE_HEADER,)


class SigningError(Exception):
    pass


def random_alphanumerics(length):
    return "".join(secrets.choice(ALPHANUMERICS) for _ in range(length))


def check_sign_code_key(key):
    if len(key) != 16 or not key.isascii():
        raise SigningError(f"the sign code key must be 16 ASCII characters, got {len(key)}: {key!r}")


def aes128_ecb_encrypt(key, plaintext):
    """AES-128-ECB with PKCS#7 padding (openssl enc pads that way by default)."""
    result = subprocess.run(["openssl", "enc", "-aes-128-ecb", "-K", key.hex(), "-nosalt"],
                            input=plaintext, capture_output=True)
    if result.returncode != 0:
        raise SigningError(f"openssl enc failed: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout


def sign_code(key, key_id, secret):
    """The J-X-Code header value: Base64(AES-128-ECB(key, "keyid:secret"))."""
    encrypted = aes128_ecb_encrypt(key.encode("ascii"), f"{key_id}:{secret}".encode("ascii"))
    return base64.b64encode(encrypted).decode("ascii")


def string_to_sign(method, path, headers, secret):
    """method, path with query, sign parameters (none), signed headers, secret, body (none)."""
    signed = "\n".join(f"{name}:{value}" for name, value in
                       sorted((name, headers[name]) for name in SIGNED_HEADER_NAMES))
    return "\n".join([method, path, "", signed, secret, ""])


def signature_for(key_id, text):
    # Header values arrive decoded as Latin-1, so encoding back gives the bytes the client signed.
    digest = hashlib.md5(text.encode("latin-1", errors="replace")).digest()
    return key_id + base64.b64encode(digest).decode("ascii")


class KeyStore:
    """Key id -> secret of every sign code handed out since the server started."""

    def __init__(self):
        self.lock = threading.Lock()
        self.secrets = {}

    def issue(self):
        key_id, secret = random_alphanumerics(KEY_ID_LENGTH), random_alphanumerics(SECRET_LENGTH)
        with self.lock:
            self.secrets[key_id] = secret
        return key_id, secret

    def forget_all(self):
        with self.lock:
            self.secrets.clear()

    def find(self, signature):
        """(key id, secret) of the id the signature starts with, or None."""
        with self.lock:
            key_id = signature[:KEY_ID_LENGTH]
            secret = self.secrets.get(key_id)
        return (key_id, secret) if secret else None


def verify_signature(keys, method, path, headers):
    """None when the signature is right, else the reason it was refused (for the server log).

    headers maps each of REQUIRED_HEADERS to its value.
    """
    signature = headers[SIGNATURE_HEADER]
    found = keys.find(signature)
    if not found:
        return f"unknown key id in signature {signature!r}"
    key_id, secret = found
    text = string_to_sign(method, path, headers, secret)
    expected = signature_for(key_id, text)
    if hmac.compare_digest(expected.encode("latin-1", errors="replace"),
                           signature.encode("latin-1", errors="replace")):
        return None
    shown = text.replace("\n", "\\n")
    return f"signature {signature!r} != expected {expected!r}; string to sign: \"{shown}\""
