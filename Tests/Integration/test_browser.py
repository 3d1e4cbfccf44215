#!/usr/bin/python3
"""The "browser" of the sign-in tests, named by $BROWSER: notes the page it is asked to open in
$TEST_BROWSER_LOG (one line each), then visits it, trusting $TEST_BROWSER_CA."""
import os
import ssl
import sys
import urllib.request

with open(os.environ["TEST_BROWSER_LOG"], "a") as log:
    log.write(sys.argv[1] + "\n")
context = ssl.create_default_context(cafile=os.environ.get("TEST_BROWSER_CA"))
with urllib.request.urlopen(sys.argv[1], context=context, timeout=30) as page:
    page.read()
