#!/usr/bin/env python3
"""The screenshots in docs/web.md: the page in headless Chromium with a
spreadsheet file chosen, after its conversion, at 200% zoom, and after an
Excel workbook's conversion.

    /usr/bin/python3 web/screenshots.py build/web docs
"""
import os
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))

import conftest  # noqa: E402


def shot(page, path, width, height, scale=1):
    page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": False})
    page.driver.save_screenshot(path)


def main():
    web, docs = sys.argv[1], sys.argv[2]
    server = conftest.RecordingServer(os.path.abspath(web))
    page = conftest.start_page(tempfile.mkdtemp(prefix="wgs84rd-shots-"))
    try:
        page.open(server.url + "index.html")
        page.choose(os.path.join(ROOT, "tests", "csv", "excel-nl.csv"))
        page.set_options({"method": "rdnaptrans"})
        shot(page, os.path.join(docs, "web-options.png"), 900, 1150)
        page.convert()
        page.driver.execute_script("document.activeElement.blur(); window.scrollTo(0, document.body.scrollHeight);")
        shot(page, os.path.join(docs, "web-done.png"), 900, 1150)
        # 200%: a 1280-pixel window shows 640 CSS pixels, each two pixels wide.
        page.driver.execute_script("window.scrollTo(0, 0);")
        shot(page, os.path.join(docs, "web-zoom.png"), 640, 900, 2)
        page.choose(os.path.join(ROOT, "examples", "meetpunten.xlsx"))
        page.set_options({"method": "polynomial"})
        page.convert()
        page.driver.execute_script("document.activeElement.blur(); window.scrollTo(0, 0);")
        shot(page, os.path.join(docs, "web-workbook.png"), 900, 1380)
    finally:
        conftest.quit_page(page)
        server.close()


if __name__ == "__main__":
    main()
