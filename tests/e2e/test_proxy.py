"""The proxy Windows has for the user, as Internet Options set it: a proxy server with its bypass
list and a PAC script, through a real local HTTP proxy (tools/lmproxy) whose outgoing connections
leave from 127.0.0.2, so that lmserve's request log tells who connected."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

from e2esupport import ROOT, EndToEndTest, main, offer_package, request_count, requests_since, server_url
import lmdrive

INSTALLED, VERSION_QUERY = 0, 4
CONNECTIONS_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections"
PROXY_SERVER, PAC_SCRIPT = 2, 4  # flags of DefaultConnectionSettings; 1 is "direct" and always set


def internet_options(flags=0, proxy="", bypass="", pac_url=""):
    """Writes DefaultConnectionSettings as Internet Options does; no flags: removes it."""
    if not flags:
        subprocess.run([lmdrive.WINE_RUN, "reg", "delete", CONNECTIONS_KEY, "/v", "DefaultConnectionSettings", "/f"],
                       capture_output=True)
        return
    data = struct.pack("<III", 0x46, 1, 1 | flags)
    for text in (proxy, bypass, pac_url):
        data += struct.pack("<I", len(text)) + text.encode("ascii")
    data += b"\0" * 32
    subprocess.run([lmdrive.WINE_RUN, "reg", "add", CONNECTIONS_KEY, "/v", "DefaultConnectionSettings",
                    "/t", "REG_BINARY", "/d", data.hex(), "/f"], check=True, capture_output=True)


class LocalProxy:
    """tools/lmproxy running with its own state folder; requests() reads its log."""

    def __init__(self, *args):
        self.state = tempfile.mkdtemp(prefix="lmproxy-")
        pac = os.path.join(self.state, "school.pac")
        with open(pac, "w") as f:
            f.write('function FindProxyForURL(url, host) {\n'
                    '  return host == "127.0.0.1" ? "PROXY {proxy}" : "DIRECT";\n}\n')
        self.process = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "lmproxy", "lmproxy.py"),
                                         "--state", self.state, "--pac", pac, *args],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.state, "port")
        for _ in range(100):
            if os.path.exists(port_file):
                break
            time.sleep(0.05)
        with open(port_file) as f:
            self.address = "127.0.0.1:" + f.read().strip()

    def requests(self):
        log = os.path.join(self.state, "proxy.log")
        if not os.path.exists(log):
            return []
        with open(log) as f:
            return [line.strip() for line in f]

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(10)
        shutil.rmtree(self.state, ignore_errors=True)


class ProxyTest(EndToEndTest):
    def setUp(self):
        super().setUp()
        offer_package("ok")
        self.server = server_url().split("//", 1)[1]
        self.proxy = None

    def tearDown(self):
        internet_options()
        if self.proxy:
            self.proxy.close()
        super().tearDown()

    def install(self):
        """Runs /S; its exit code, the peers lmserve saw and the installer's log."""
        mark = request_count()
        run = self.start("/S", "/D=" + self.win_folder + "\\Programs")
        code = run.wait()
        return code, {request["peer"] for request in requests_since(mark)}, self.log.text()

    def test_installs_through_the_proxy_of_internet_options_or_of_a_pac_script(self):
        for name, settings in (("proxy server", lambda address: dict(flags=PROXY_SERVER, proxy=address)),
                               ("PAC script", lambda address: dict(flags=PAC_SCRIPT,
                                                                   pac_url=f"http://{address}/proxy.pac"))):
            with self.subTest(name):
                self.proxy = LocalProxy()
                internet_options(**settings(self.proxy.address))
                code, peers, log = self.install()
                self.assertEqual(INSTALLED, code, log)
                self.assertEqual({"127.0.0.2"}, peers, "every request came through the proxy")
                self.assertIn(f'"target": "{self.server}", "status": 200', "\n".join(self.proxy.requests()))
                self.assertIn(f"[SystemProxy] https://{self.server} : http://{self.proxy.address}", log)
                self.assertTrue(os.path.exists(self.installed(self.win_folder, "Programs/Lumora/res/big.dat")))
                self.proxy.close()
                self.proxy = None
                shutil.rmtree(os.path.join(self.folder, "Programs"), ignore_errors=True)

    def test_host_on_the_bypass_list_goes_direct(self):
        self.proxy = LocalProxy()
        internet_options(PROXY_SERVER, self.proxy.address, bypass="*.school.lan;127.0.0.1")
        code, peers, log = self.install()
        self.assertEqual(INSTALLED, code, log)
        self.assertEqual({"127.0.0.1"}, peers)
        self.assertEqual([], self.proxy.requests())
        self.assertIn(f"[SystemProxy] https://{self.server} : direct", log)

    def test_refusing_proxy_is_logged_and_fails_the_version_query(self):
        self.proxy = LocalProxy("--refuse")
        internet_options(PROXY_SERVER, self.proxy.address)
        code, peers, log = self.install()
        self.assertEqual(VERSION_QUERY, code, log)
        self.assertEqual(set(), peers)
        self.assertIn(f"the proxy refused the connection : 403 (https://{self.server}/api/code/base)", log)


if __name__ == "__main__":
    main()
