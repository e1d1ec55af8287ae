"""Every list of the shipped plug-ins names each of them, and a list that misses one says which."""

import re

import pytest

from drills.routes import PLUGIN_ROUTES
from drills.test_credentials import KEYED, WITHOUT_A_KEY
from sim.basics import BUILD, PROJECT
from sim.first_partner import SCRIPT
from sim.gateway import PLUGINS, shipped_plugins

PLUGIN_FOLDERS = PROJECT / "src/tvgate-server/plugins"


def built_by_folders():
    """The API names of the libraries that the folders' `tvgate_plugin()` lines build."""
    apis = {library: api for api, library in shipped_plugins().items()}
    libraries = {library for listing in PLUGIN_FOLDERS.glob("*/CMakeLists.txt")
                 for library in re.findall(r"^tvgate_plugin\((\S+)", listing.read_text(), re.M)}
    return {apis.get(library, library) for library in libraries}


def installed_rows():
    """The rows of `_plugins` that the installed share/plugins.tsv gives the guide's database block."""
    return {line.split("\t")[0] for line in (BUILD / "plugins.tsv").read_text().splitlines()}


def first_partners_services():
    """The services of which db/first-partner.sql makes all three: the row of tvon_types, the station's link and a
    contract with its key."""
    statements = SCRIPT.read_text().split(";\n")

    def statement(start):
        return next(text for text in statements if re.search(rf"^{re.escape(start)}", text, re.M))

    services = re.findall(r"\('([A-Z][A-Z-]*)', '", statement("INSERT INTO tvon_types"))
    links = re.search(r"t\.api IN \(([^)]*)\)", statement("INSERT INTO station_links (station_uid, id_tvon"))[1]
    contracts = re.findall(r"\('([A-Z][A-Z-]*)', :'", statement("INSERT INTO contracts"))
    return set(services) & set(re.findall(r"'([A-Z][A-Z-]*)'", links)) & set(contracts)


def documented():
    """The API names of the libraries that the pages of docs/plugins/ name, of the pages that the README links."""
    apis = {library: api for api, library in shipped_plugins().items()}
    linked = {PROJECT / link for link in re.findall(r"\]\((docs/plugins/[\w-]+\.md)\)", (PROJECT / "README.md").read_text())}
    return {apis.get(library, library) for page in linked if page.is_file()
            for library in re.findall(r"`([\w-]+-plugin)`", page.read_text())}


LISTS = {
    "the folders' tvgate_plugin() lines": built_by_folders,
    "share/plugins.tsv, which the guide loads": installed_rows,
    "PLUGINS of sim/gateway.py, which the demo registers": lambda: set(PLUGINS),
    "PLUGIN_ROUTES of tests/system/drills/routes.py": lambda: set(PLUGIN_ROUTES),
    "KEYED and WITHOUT_A_KEY of tests/system/drills/test_credentials.py": lambda: set(KEYED) | WITHOUT_A_KEY,
    "db/first-partner.sql, which the guide and the demo run, and WITHOUT_A_KEY":
        lambda: first_partners_services() | WITHOUT_A_KEY,
    "the libraries that the pages of docs/plugins/ name, which the README links": documented,
}


def differences(lists, shipped):
    """What each list lacks of the shipped plug-ins, and what it names besides them."""
    found = {}
    for name, listed in lists.items():
        lacks, besides = sorted(shipped - listed), sorted(listed - shipped)
        if lacks or besides:
            found[name] = {"lacks": lacks, "besides": besides}
    return found


def test_every_list_names_the_shipped_plugins():
    assert differences({name: listed() for name, listed in LISTS.items()}, set(shipped_plugins())) == {}


@pytest.mark.parametrize("name", LISTS)
def test_a_list_that_misses_a_plugin_names_it(name):
    """Of lists that are whole but for a made-up plug-in: a list that the real plug-ins' check finds lacking fails that
    check alone, with its one line, and not this one too."""
    shipped = set(shipped_plugins()) | {"SPECIMEN"}
    lists = dict.fromkeys(LISTS, shipped) | {name: shipped - {"SPECIMEN"}}
    assert differences(lists, shipped) == {name: {"lacks": ["SPECIMEN"], "besides": []}}



def test_every_link_between_the_documents_leads_to_a_file():
    pages = [PROJECT / "README.md", *sorted((PROJECT / "docs").rglob("*.md"))]
    dangling = [f"{page.relative_to(PROJECT)} links {link}, which is not there" for page in pages
                for link in re.findall(r"\]\(([^)#\s]+)(?:#[^)]*)?\)", page.read_text())
                if "://" not in link and not (page.parent / link).exists()]
    assert dangling == []
