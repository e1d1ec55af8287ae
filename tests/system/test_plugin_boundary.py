"""A plug-in includes only the kit, the host's headers and the utilities that its list allows."""

import os
import re
import shutil
import subprocess
import sys

import pytest

from sim.basics import BUILD, PROJECT

CHECK = PROJECT / "scripts/check-plugin-includes"


def a_plugin_tree(folder):
    """The folders of the kit and of two plug-ins, with Norvata's ping.h: all that the checks below need, whatever the
    shipped plug-ins hold."""
    plugins = folder / "src/tvgate-server/plugins"
    for name in ("kit", "proxy-api-kerova", "proxy-api-norvata"):
        (plugins / name).mkdir(parents=True, exist_ok=True)
    (folder / NORVATA / "ping.h").write_text("#pragma once\n")
    return folder / "src"


def checked_with(folder, text):
    """The check's exit code and refusals, on a tree of plug-ins where Norvata's ping.cpp has `text` after its first
    include, on line 2."""
    source = a_plugin_tree(folder)
    (folder / PING).write_text(f'#include "ping.h"\n{text}\n')
    ran = subprocess.run([CHECK, source], capture_output=True, text=True)
    return ran.returncode, ran.stderr


NORVATA = "src/tvgate-server/plugins/proxy-api-norvata"
PING = f"{NORVATA}/ping.cpp"


def test_the_shipped_plugins_include_only_what_they_may():
    ran = subprocess.run([CHECK], capture_output=True, text=True)
    assert ran.returncode == 0 and not ran.stderr, f"What the plug-ins may include is in docs/writing-a-plugin.md:\n{ran.stderr}"


def test_a_forbidden_include_in_the_tree_fails_one_test_and_shows_it_whole(tmp_path):
    """These tests on a copy of the project whose Norvata includes what it may not."""
    copy = tmp_path / "project"
    for part in ("scripts", "sim", "tests/system", "src/tvgate-server/plugins"):
        shutil.copytree(PROJECT / part, copy / part, ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copy(PROJECT / "pytest.ini", copy)
    ping = copy / PING
    ping.write_text(ping.read_text().replace('#include "ping.h"\n', '#include "ping.h"\n#include "web/request.h"\n', 1))
    ran = subprocess.run([sys.executable, "-B", "-m", "pytest", "-p", "no:cacheprovider", "-p", "no:xdist", "-q",
                          "tests/system/test_plugin_boundary.py", "-k", "not in_the_tree"],
                         cwd=copy, env={**os.environ, "TVGATE_BUILD": str(BUILD)}, capture_output=True, text=True)
    assert (ran.returncode, re.findall(r"^FAILED (\S+)", ran.stdout, re.M)) == (
        1, ["tests/system/test_plugin_boundary.py::test_the_shipped_plugins_include_only_what_they_may"]), ran.stdout
    assert f"{PING}:2: #include \"web/request.h\": the web layer is the kit's to wrap\n" in ran.stdout


@pytest.mark.parametrize("include, why", [
    ('"web/request.h"', "the web layer is the kit's to wrap"),
    ('"common/proxy/http_client.h"', "the kit wraps it: include the kit's header"),
    ('"common/proxy/station_address.h"', "the kit wraps it: include the kit's header"),
    ('"common/PGConnection.h"', "not among what a plug-in may include"),
    ('"tvgate-server/status.h"', "not among what a plug-in may include"),
    ('"proxy-api-kerova/codes.h"', "no plug-in includes another"),
    ('"../proxy-api-kerova/codes.h"', "no plug-in includes another"),
    ("<curl/curl.h>", "a library that plug-ins do not see"),
    ("<boost/beast/http.hpp>", "a library that plug-ins do not see"),
])
def test_a_plugin_that_includes_past_its_list_fails_the_check(tmp_path, include, why):
    assert checked_with(tmp_path, f"#include {include}") == (1, f"{PING}:2: #include {include}: {why}\n")


WEB = '2: #include "web/request.h": the web layer is the kit\'s to wrap'


@pytest.mark.parametrize("text, refused", [
    ('#include /* the kit */ "web/request.h"', WEB),
    ('#include /*\n*/ "web/request.h"', WEB),
    ('#include \\\n"web/request.h"', WEB),
    ('%:include "web/request.h"', WEB),
    ('# /**/ include "web/request.h"', WEB),
    ('auto sql = R"x(/*)x";\n#include "web/request.h"', "3" + WEB[1:]),
    ('#include_next "web/request.h"', "2: #include_next" + WEB[len("2: #include"):]),
    ("#import <string>", "2: #import <string>: plug-ins use #include"),
    ('#define WEB "web/request.h"\n#include WEB', "3: #include WEB: an include that the check cannot read"),
    ('#include "kit/../../../web/request.h"',
     '2: #include "kit/../../../web/request.h": not among what a plug-in may include'),
    ('#include "kit/../proxy-api-kerova/codes.h"',
     '2: #include "kit/../proxy-api-kerova/codes.h": no plug-in includes another'),
    ("#include <fmt/../boost/beast/http.hpp>",
     "2: #include <fmt/../boost/beast/http.hpp>: a library that plug-ins do not see"),
])
def test_an_include_is_read_in_every_spelling_that_the_compiler_takes(tmp_path, text, refused):
    assert checked_with(tmp_path, text) == (1, f"{PING}:{refused}\n")


def test_a_file_of_any_name_in_the_folder_is_checked(tmp_path):
    folder = tmp_path / NORVATA
    folder.mkdir(parents=True)
    (folder / "web.inc").write_text('#pragma once\n#include "web/request.h"\n')
    assert checked_with(tmp_path, '#include "web.inc"') == (1, f"{NORVATA}/web.inc:{WEB}\n")
