"""A plug-in includes only the kit, the host's headers and the utilities that its list allows."""

import shutil
import subprocess

import pytest

from sim.basics import PROJECT

CHECK = PROJECT / "scripts/check-plugin-includes"


def test_the_shipped_plugins_include_only_what_they_may():
    ran = subprocess.run([CHECK], capture_output=True, text=True)
    assert (ran.returncode, ran.stderr) == (0, "")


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
    source = tmp_path / "src"
    shutil.copytree(PROJECT / "src/tvgate-server/plugins", source / "tvgate-server/plugins")
    ping = source / "tvgate-server/plugins/proxy-api-norvata/ping.cpp"
    ping.write_text(ping.read_text().replace('#include "ping.h"\n', f'#include "ping.h"\n#include {include}\n', 1))
    ran = subprocess.run([CHECK, source], capture_output=True, text=True)
    assert (ran.returncode, ran.stderr) == (1, f"src/tvgate-server/plugins/proxy-api-norvata/ping.cpp:2: #include {include}: {why}\n")
