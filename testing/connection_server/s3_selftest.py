#!/usr/bin/env python3
"""Checks the object store of a running test connection server: signing over plain JSON-RPC on
127.0.0.1:8123 and requests to the signed URLs on the HTTPS front; only a request that fits its
signature's operation, bucket and key, over https, changes the store. Run it as the command of
`testing/connection-server run -- python3 s3_selftest.py`."""
import os
import ssl
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

from kvs_selftest import Client, error, result
from selftest import INFO, WAIT, check, control

CONTEXT = ssl.create_default_context(cafile=INFO["ca_file"])


def sign(client, operation, pairs):
    return result(client.call("sign_request", [operation, pairs], component="s3"))[0]


def send(method, url, body=None):
    request = urllib.request.Request(url, data=body, method=method)
    try:
        with urllib.request.urlopen(request, timeout=WAIT, context=CONTEXT) as answer:
            return answer.status
    except urllib.error.HTTPError as answer:
        return answer.code


def objects():
    return {(entry["bucket"], entry["key"]): entry for entry in control({"op": "s3_objects"})["objects"]}


def with_query(url, **changes):
    parts = urllib.parse.urlsplit(url)
    query = dict(urllib.parse.parse_qsl(parts.query, keep_blank_values=True))
    query.update(changes)
    return urllib.parse.urlunsplit(parts._replace(query=urllib.parse.urlencode(query)))


def signing_takes_only_the_operations_pairs_in_order():
    client = Client("signer")
    for params in (["putObject", [["Key", "k"], ["Bucket", "b"]]], ["putObjectAcl", [["Bucket", "b"], ["Key", "k"]]],
                   ["getObject", [["Bucket", "b"], ["Key", "k"]]], ["putObject"], "putObject",
                   ["deleteObject", [["Bucket", "b"], ["Key", 5]]], ["putObject", [["Bucket", "\ud800"], ["Key", "k"]]]):
        check(error(client.call("sign_request", params, component="s3")) == 100002, "signed %r" % (params,))
    url = sign(client, "putObject", [["Bucket", ""], ["Key", "k"]])
    check(url.startswith(INFO["front"]["https"]), "not an https URL of the front: %s" % url)
    client.close()


def only_fitting_signed_requests_change_the_store():
    client = Client("store")
    put = sign(client, "putObject", [["Bucket", "b"], ["Key", "k"]])
    plain = "http://" + put[len("https://"):].replace(":443/", ":80/", 1)
    check(send("PUT", plain, b"clear") == 403, "a plain http request was taken")
    check(send("DELETE", put) == 403, "a DELETE with a put signature was taken")
    check(send("PUT", with_query(put, key="other"), b"x") == 403, "another key was taken")
    public = INFO["front"]["https"] + "k"
    check(not objects(), "a refused request stored something")
    check(send("PUT", put, b"bytes") == 200, "the signed PUT was refused")
    check(objects()[("b", "k")]["acl"] == "private" and objects()[("b", "k")]["size"] == 5, "not stored as sent")
    acl = sign(client, "putObjectAcl", [["ACL", "public-read"], ["Bucket", "b"], ["Key", "k"]])
    check(send("PUT", with_query(acl, acl="public-read-write"), b"") == 403, "another ACL was taken")
    check(send("GET", public) == 404, "a private object is served at the bucket's address")
    check(send("PUT", acl, b"") == 200 and objects()[("b", "k")]["acl"] == "public-read", "the ACL was not set")
    check(send("GET", public) == 200, "the public object is not served at the bucket's address")
    check(send("DELETE", sign(client, "deleteObject", [["Bucket", "b"], ["Key", "k"]])) == 204, "no deletion")
    check(not objects(), "the deleted object stayed")
    check(send("GET", public) == 404, "the deleted object is still served")
    client.close()


def faults():
    client = Client("faults")
    control({"op": "fault", "name": "s3-sign-not-array", "on": True})
    answer = client.call("sign_request", ["deleteObject", [["Bucket", "b"], ["Key", "k"]]], component="s3")
    check(not isinstance(answer.get("result"), list), "the result is an array: %r" % answer)
    control({"op": "fault", "name": "s3-sign-not-array", "on": False})
    control({"op": "fault", "name": "s3-sign-not-text", "on": True})
    answer = client.call("sign_request", ["deleteObject", [["Bucket", "b"], ["Key", "k"]]], component="s3")
    check(isinstance(result(answer)[0], list), "the first element is a text: %r" % answer)
    control({"op": "fault", "name": "s3-sign-not-text", "on": False})
    control({"op": "fault", "name": "s3-sign-refuse", "on": True})
    check(error(client.call("sign_request", ["deleteObject", [["Bucket", "b"], ["Key", "k"]]], component="s3"))
          == 100560, "signing was not refused")
    control({"op": "fault", "name": "s3-sign-refuse", "on": False})
    put = sign(client, "putObject", [["Bucket", "b"], ["Key", "k"]])
    control({"op": "fault", "name": "s3-put-forbidden", "on": True})
    check(send("PUT", put, b"x") == 403 and not objects(), "a forbidden PUT stored the object")
    control({"op": "fault", "name": "s3-put-forbidden", "on": False})
    check(send("PUT", put, b"x") == 200, "the PUT was refused")
    control({"op": "fault", "name": "s3-store-slow", "on": True})
    body = os.urandom(64 * 1024)
    started = time.monotonic()
    check(send("PUT", put, body) == 200 and objects()[("b", "k")]["size"] == len(body), "the slow store lost bytes")
    check(time.monotonic() - started >= 0.2, "the slow store read at full speed")
    control({"op": "fault", "name": "s3-store-slow", "on": False})
    control({"op": "fault", "name": "s3-acl-fail", "on": True})
    acl = sign(client, "putObjectAcl", [["ACL", "public-read"], ["Bucket", "b"], ["Key", "k"]])
    check(send("PUT", acl, b"") == 500 and objects()[("b", "k")]["acl"] == "private", "the failed ACL step changed it")
    control({"op": "fault", "name": "s3-acl-fail", "on": False})
    client.close()


def main():
    for test in (signing_takes_only_the_operations_pairs_in_order, only_fitting_signed_requests_change_the_store,
                 faults):
        test()
        print("%s: passed" % test.__name__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
