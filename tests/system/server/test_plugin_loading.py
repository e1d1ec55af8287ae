"""The plug-in list, and the status page that reports on it."""

import re

from sim.basics import BUILD


def test_each_row_is_loaded_or_fails_by_itself(own_gateway, own_database, tmp_path):
    for name, target in [("probe", "plugins/libprobe-plugin.so"), ("faulty", "plugins/libfaulty-plugin.so"),
                         ("plain", "libgate-jobs.so")]:
        (tmp_path / f"lib{name}.so").symlink_to(BUILD / "lib" / target)
    (tmp_path / "libtext.so").write_text("not a library")
    own_database.run("""
        TRUNCATE _plugins;
        INSERT INTO _plugins (api, plugin, path, enabled, descr) VALUES
            ('NONE', '', NULL, true, NULL), ('PROBE', 'probe', '/off', false, NULL), ('X', 'missing', NULL, true, NULL),
            ('X', 'text', NULL, true, NULL), ('X', 'plain', NULL, true, NULL), ('FAULTY', 'faulty', NULL, true, NULL),
            ('OTHER', 'probe', '/other', true, NULL), ('Probe', 'probe', NULL, NULL, ''),
            ('PROBE', 'probe', '/v1.0', true, '<script>'), ('PROBE', 'probe', '/ping', true, NULL)""")
    gateway = own_gateway(own_database, {"tvon.modpath": str(tmp_path)})

    document = gateway.get("/status?__format=json").json()
    assert document["database"] and document["plugins"]["loaded"]
    rows = document["plugins"]["list"]
    assert [(row["loaded"], row.get("errstr")) for row in rows] == [
        (False, "Не задана библиотека"), (False, None), (False, f"Библиотека {tmp_path}/libmissing.so не найдена"),
        *[(False, f"Ошибка загрузки плагина {tmp_path}/lib{name}.so") for name in ("text", "plain", "faulty")],
        (False, "не соответствие API имени"), (True, None), (True, None), (True, None)]
    assert rows[7] == {"api": "PROBE", "plugin": "probe", "path": None, "enabled": None, "loaded": True, "ver": "2.7",
                       "description": "Проба <1>"}

    for path, status in {"/api/_probe": 200, "/v1.0": 200, "/v1x0": 404, "/off": 404, "/other": 404,
                         "/ping": 200, "/ping/l3": 404}.items():
        assert gateway.get(path).status_code == status, path
    assert "<p> Плагин : PROBE Версия : 2.7</p>\n<p> Описание : Проба &#60;1&#62;</p>" in gateway.get("/v1.0").text

    page = gateway.get("/status?__format=JSON").text
    cells = [re.findall(r"<span[^>]*>([^<]*)</span>", row) for row in page.split("<tr>")]
    assert ["NONE", "-", "ERROR", "ON"] in cells and ["Проба &#60;1&#62;", "2.7", "OK", "OFF"] in cells
    assert "<script>" not in page


def test_an_empty_plugin_list_leaves_the_built_in_pages(own_gateway, own_database):
    own_database.run("TRUNCATE _plugins")
    gateway = own_gateway(own_database)
    document = gateway.get("/status?__format=json").json()
    assert document["database"] and document["plugins"] == {"loaded": False}
    assert "Сервер готов к работе: в ограниченном режиме" in gateway.log()
