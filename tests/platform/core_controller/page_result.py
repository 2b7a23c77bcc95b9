# What a page shown by Chromium got, through its DevTools endpoint: waits until the page is
# titled "done" (at most the seconds given), then prints the text of its element "result";
# "timeout" when it is not done by then.
import json
import sys
import time
import urllib.request

import websocket

port, seconds = int(sys.argv[1]), float(sys.argv[2])
deadline = time.monotonic() + seconds
direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
ASK = "document.title == 'done' ? document.getElementById('result').textContent : ''"


def page():
    try:
        with direct.open(f"http://127.0.0.1:{port}/json/list", timeout=5) as answer:
            targets = json.load(answer)
    except (OSError, ValueError):
        return None
    return next((t for t in targets if t.get("type") == "page" and t.get("url", "").startswith("http")), None)


def result(target):
    socket = websocket.create_connection(target["webSocketDebuggerUrl"], suppress_origin=True, timeout=5)
    try:
        call = 0
        while time.monotonic() < deadline:
            call += 1
            socket.send(json.dumps({"id": call, "method": "Runtime.evaluate",
                                    "params": {"expression": ASK, "returnByValue": True}}))
            reply = {}
            while reply.get("id") != call:
                reply = json.loads(socket.recv())
            value = reply.get("result", {}).get("result", {}).get("value", "")
            if value:
                return value
            time.sleep(0.1)
    finally:
        socket.close()
    return None


while time.monotonic() < deadline:
    target = page()
    if target:
        try:
            value = result(target)
        except (OSError, websocket.WebSocketException):
            value = None
        if value:
            print(value)
            sys.exit(0)
    time.sleep(0.1)
print("timeout")
