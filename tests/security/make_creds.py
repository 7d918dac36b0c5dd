#!/usr/bin/python3
"""Makes an operator, accounts and users for a router in operator (JWT) mode.

Usage: make_creds.py DIR

Writes into DIR:
  router.conf        the operator, a resolver that holds the account "main"
                     and the router's own system account
  good.creds         a user of "main": its JWT and its seed
  stranger.creds     a user of an account the router was never told of
  mismatched.creds   the good user's JWT with another user's seed

The keys are ed25519 keys made and used by the openssl program; their text
form is the nkey encoding: base32 of a kind byte, the 32 key bytes and a
CRC-16 (XMODEM) of both, without padding.  Nothing is fetched.
"""
import base64
import binascii
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import time

KIND = {"seed": 18 << 3, "operator": 14 << 3, "account": 0, "user": 20 << 3}
# DER of an ed25519 private key, up to its 32 key bytes.
PRIVATE_DER_PREFIX = bytes.fromhex("302e020100300506032b657004220420")


def base32(data):
    return base64.b32encode(data).decode().rstrip("=")


def with_crc(data):
    return data + binascii.crc_hqx(data, 0).to_bytes(2, "little")


def b64url(data):
    return base64.urlsafe_b64encode(data).decode().rstrip("=")


class Key:
    def __init__(self, kind, workdir):
        self.kind = kind
        self.raw = os.urandom(32)
        der = PRIVATE_DER_PREFIX + self.raw
        pem = base64.encodebytes(der).decode()
        fd, self.pem = tempfile.mkstemp(dir=workdir, suffix=".pem")
        with os.fdopen(fd, "w") as out:
            out.write("-----BEGIN PRIVATE KEY-----\n" + pem + "-----END PRIVATE KEY-----\n")
        public_der = subprocess.run(["openssl", "pkey", "-in", self.pem, "-pubout", "-outform", "DER"],
                                    check=True, capture_output=True).stdout
        self.public_raw = public_der[-32:]

    def public(self):
        return base32(with_crc(bytes([KIND[self.kind]]) + self.public_raw))

    def seed(self):
        prefix = KIND[self.kind]
        head = bytes([KIND["seed"] | (prefix >> 5), (prefix & 31) << 3])
        return base32(with_crc(head + self.raw))

    def sign(self, data):
        with tempfile.NamedTemporaryFile(dir=os.path.dirname(self.pem)) as message:
            message.write(data)
            message.flush()
            return subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", self.pem, "-in", message.name],
                                  check=True, capture_output=True).stdout


def jwt(issuer, subject, name, nats):
    header = b64url(json.dumps({"typ": "JWT", "alg": "ed25519-nkey"}).encode())
    claims = {"jti": "", "iat": int(time.time()), "iss": issuer.public(), "name": name,
              "sub": subject.public(), "nats": nats}
    claims["jti"] = base32(hashlib.sha256(json.dumps(claims, sort_keys=True).encode()).digest())
    body = header + "." + b64url(json.dumps(claims).encode())
    return body + "." + b64url(issuer.sign(body.encode()))



def account(jetstream):
    limits = {"subs": -1, "data": -1, "payload": -1, "imports": -1, "exports": -1, "wildcards": True,
              "conn": -1, "leaf": -1}
    if jetstream:
        limits.update({"mem_storage": -1, "disk_storage": -1, "streams": -1, "consumer": -1})
    return {"limits": limits, "default_permissions": {"pub": {}, "sub": {}}, "type": "account", "version": 2}


UNLIMITED_USER = {"pub": {}, "sub": {}, "subs": -1, "data": -1, "payload": -1, "type": "user", "version": 2}


def creds(user_jwt, seed):
    return ("-----BEGIN NATS USER JWT-----\n" + user_jwt + "\n------END NATS USER JWT------\n\n"
            "-----BEGIN USER NKEY SEED-----\n" + seed + "\n------END USER NKEY SEED------\n")


def write(path, text):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as out:
        out.write(text)


def main(outdir):
    workdir = tempfile.mkdtemp(dir=outdir)
    operator = Key("operator", workdir)
    main_account = Key("account", workdir)
    system_account = Key("account", workdir)
    stranger_account = Key("account", workdir)
    user = Key("user", workdir)
    other_user = Key("user", workdir)
    stranger = Key("user", workdir)

    operator_jwt = jwt(operator, operator, "op", {"type": "operator", "version": 2})
    main_jwt = jwt(operator, main_account, "main", account(jetstream=True))
    system_jwt = jwt(operator, system_account, "system", account(jetstream=False))
    user_jwt = jwt(main_account, user, "good", UNLIMITED_USER)
    stranger_jwt = jwt(stranger_account, stranger, "stranger", UNLIMITED_USER)

    write(os.path.join(outdir, "operator.jwt"), operator_jwt + "\n")
    write(os.path.join(outdir, "router.conf"),
          'operator: "%s"\nsystem_account: %s\nresolver: MEMORY\nresolver_preload: {\n  %s: "%s"\n  %s: "%s"\n}\n'
          % (os.path.join(outdir, "operator.jwt"), system_account.public(), main_account.public(), main_jwt,
             system_account.public(), system_jwt))
    write(os.path.join(outdir, "good.creds"), creds(user_jwt, user.seed()))
    write(os.path.join(outdir, "stranger.creds"), creds(stranger_jwt, stranger.seed()))
    write(os.path.join(outdir, "mismatched.creds"), creds(user_jwt, other_user.seed()))
    for name in os.listdir(workdir):
        os.unlink(os.path.join(workdir, name))
    os.rmdir(workdir)


if __name__ == "__main__":
    main(sys.argv[1])
