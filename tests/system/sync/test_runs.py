"""Who may start a run, and each way in which one ends."""

import json
import signal
from contextlib import contextmanager

import pytest

from sim.basics import is_listening, new_secret, reserve_port, wait_for
from sim.central import Node
from support import in_parallel


def staged(node):
    return node.company.database.value("SELECT count(*) FROM temp_load_conf WHERE rootpath = %s", node.company.path)


def replace_function(database, signature, body):
    database.run(f"DROP FUNCTION {signature}; CREATE FUNCTION {signature} RETURNS json LANGUAGE sql AS $$ {body} $$")


@contextmanager
def stalled(central):
    """Holds every run of "/sync/stations" in its central query."""
    with central.connect() as connection, connection.transaction():
        connection.execute("LOCK sj_shifts")
        yield


def test_a_bad_request_starts_nothing(node, gateway, company, log):
    def refused(status, text, **params):
        seen = len(log.text)
        answer = node.request("stations", **params)
        assert (answer.status_code, answer.text) == (status, "")
        assert f"{text} [HTTP/{status}]" in log.text[seen:]

    assert gateway.get("/sync").status_code == 412
    refused(401, "Ошибка авторизации", key="")
    refused(401, "Ошибка авторизации", key=new_secret())
    refused(401, "Ошибка авторизации", key="Ошибка авторизации")  # A false key is the caller's word, and hides nothing.
    refused(400, "Не указан относительный путь корневого узла синхронизации", root="")
    for root in ("nobody", "' OR ''='", "a\0b", b"\xff"):
        refused(500, "Ошибка получения данных", root=root)
    for name, value in [("_com", "1) OR (1=1"), ("_org", "1,"), ("_own", "1.5"), ("_num", "9" * 20), ("_num", "1\0")]:
        refused(400, "Ошибка получения данных узла синхронизации", **{name: value})

    profile = gateway.profiles / node.profile
    for content, status, text in [
        ("", 500, "Ошибка в формате файла профиля подключения"),
        ('{"dbname": "a", "dbuser": "b"} x', 500, "Ошибка в формате файла профиля подключения"),
        ("[]", 400, "(не задано имя БД)"), ('{"dbname": "a"}', 400, "(пользователь БД не определен)"),
    ]:
        profile.write_text(content)
        refused(status, text)
    for name, status, text in [(".", 400, "Нет доступа к профилю подключения"),
                               ("none", 404, f"(файл не найден '{gateway.profiles}/none')"),
                               (None, 404, "Не найден профиль доступа к БД синхронизации")]:
        company.configure(ztr_profile=name)
        refused(status, text)
    company.configure(proxykey=new_secret())
    refused(404, "Не верно определена конфигурация организации")
    assert node.status("stations") is None


@pytest.mark.parametrize("settings, status", [
    ({"tvon.key": ""}, 401), ({"tvon.profiles_path": ""}, 400), ({"tvon.backend.dbname": "none"}, 500)])
def test_a_server_that_is_not_set_up_refuses(own_gateway, database, company, central, settings, status):
    gateway = own_gateway(database, settings)
    gateway.node_key = settings.get("tvon.key", gateway.node_key)
    assert Node(gateway, company, central).request("products").status_code == status


def test_one_run_at_a_time_and_none_within_the_interval(node, central, company, log):
    node.add_station()
    company.configure(sync_conf_interval=3600)
    assert node.sync("stations", _num=1) == 0  # A failed run does not start the interval.
    with stalled(central):
        answers = in_parallel(6, lambda: node.request("stations"))
        assert sorted(answer.status_code for answer in answers) == [200] + [403] * 5
        assert log.text.count("Синхронизация заблокирована") == 5
        assert node.sync("products") == 1
    assert node.outcome("stations") == 1
    assert node.request("stations").status_code == 403
    assert "Не истек таймаут интервала синхронизации ( доступно через 3" in log.text
    assert node.sync("prices") == node.sync("prices") == 1


def test_busy_expires_and_the_late_run_does_not_release_its_successor(node, database):
    def claim():
        return database.value("SELECT get_syncdata(%s, 'prices', 0)", node.company.path)

    dead = claim()
    assert node.request("prices").status_code == 403
    database.run("UPDATE sync_status SET started = started - interval '31 min' WHERE rootpath = %s", node.company.path)
    assert claim()["status"] == "ready"
    database.run("SELECT set_syncstatus(%s::json)", {**dead, "status": 0})
    assert claim()["status"] == "busy"


def test_a_status_record_that_allows_no_run(own_node, own_database):
    ours = f"'root', '{own_node.company.path}', 'table', 'stations'"
    for value, status, text in [
        ("to_json(1 / (random() * 0)::int)", 500, "division by zero"),
        ("NULL::json", 404, "Отсутствуют данные статуса"), ("'1'::json", 404, "Не удалось загрузить данные статуса"),
        ("'[1]'::json", 404, "Получены не верные данные статуса"),
        ("json_build_object('root', lower($1), 'table', $2, 'status', 'ready')", 400, "данных узла синхронизации"),
        (f"json_build_object({ours})", 400, "Ошибка определения статуса"),
        (f"json_build_array(json_build_object({ours}, 'status', 'wait', 'next', -5))", 403, "через -1 сек."),
    ]:
        replace_function(own_database, "get_syncdata(text, text, integer)", f"SELECT {value}")
        assert own_node.request("stations").status_code == status
        assert text in own_node.gateway.log()
    assert "set_syncstatus" not in own_node.gateway.log()


def test_an_unreachable_or_mute_central_host_fails_the_run(node, gateway, central, company, mute_port, log):
    for fault in ({"dbport": reserve_port()}, {"dbport": mute_port, "db_conn_timeout": 2}, {"dbpass": new_secret()}):
        company.configure(ztr_profile=gateway.write_profile(central, **fault))
        assert node.request("products").status_code == 500
        assert node.outcome("products") == 0
    assert log.text.count("Ошибка подключения к БД ЗТР [HTTP/500]") == 3


def test_a_central_host_that_stops_answering_fails_the_run_in_time(node, gateway, central, company, falls_silent, log):
    """Long before the busy mark lapses, so that no later run can overlap it."""
    limits = {"db_query_timeout": 1, "db_conn_timeout": 1}

    def fails(status, text, **profile):
        seen = len(log.text)
        company.configure(ztr_profile=gateway.write_profile(central, **limits, **profile))
        assert node.request("stations").status_code == status
        assert node.outcome("stations") == 0
        assert text in log.text[seen:]
        return log.text[seen:]

    fails(500, "Ошибка подключения к БД ЗТР [HTTP/500]", dbport=falls_silent(b"SELECT 1"))
    ended = fails(200, "Ошибка получения данных из БД ЗТР [Err : 500]", dbport=falls_silent(b"sj_shifts"))
    assert "Шаг 2: Прерывание выполнения процесса синхронизации" in ended and "[Шаг 2]" in ended
    with stalled(central):
        assert "canceling statement due to statement timeout" in fails(200, "[Шаг 2]")


def test_a_profile_that_names_no_limit_still_bounds_the_central_statement(gateway, company, database, postgres):
    """By five minutes, well within the half hour of the busy mark. The products are a view that shows the limit."""
    central = postgres.create_database("central_unlimited", "central")
    central.run("ALTER TABLE pd_products RENAME TO pd_products_stored;"
                " CREATE VIEW pd_products AS SELECT prodcod, prodtyp, current_setting('statement_timeout') AS title,"
                " showing, num_modification, full_del FROM pd_products_stored")
    node = Node(gateway, company, central)
    assert "db_query_timeout" not in json.loads((gateway.profiles / node.profile).read_text())
    assert node.sync("products") == 1
    titles = database.rows("SELECT DISTINCT title FROM products WHERE company_uid = %s", company.uid)
    assert [row["title"] for row in titles] == ["5min"]


def test_a_run_that_ends_before_the_procedure(own_node, own_database, central):
    node = own_node

    def fails(step, text, **params):
        assert node.sync("stations", **params) == 0
        assert text in node.gateway.log() and f"[Шаг {step}]" in node.gateway.log()

    fails(2, "Отсутствуют данные для синхронизации в БД ЗТР [Err : 404]", _num=1)
    node.company.configure(ztr_profile=node.gateway.write_profile(central, dbname="postgres"))
    fails(2, "Ошибка получения данных из БД ЗТР [Err : 500]")
    node.company.configure(ztr_profile=node.profile)
    own_database.run("ALTER TABLE temp_load_conf ADD CHECK (false)")
    fails(3, "Шаг 3: Не удалось загрузить данные")
    own_database.run("ALTER TABLE temp_load_conf RENAME TO gone")
    fails(1, "Ошибка работы с БД [Err : 500]")
    assert "Шаг 4" not in node.gateway.log()


def test_the_procedure_decides_the_status_and_whether_the_rows_stay(own_node, own_database):
    for runs, (result, status, rows, text) in enumerate([
        ("""'[{"err": 0, "runtime": 0.5}]'::json""", 1, 0, "OK время выполнения0.500000 сек."),
        ("""'{"err": 1, "msg": "no"}'::json""", 0, 0, "Результат выполнения процедуры : no"),
        ("'{}'::json", 2, 3, "Всего -1; Новых -1"),
        ("NULL::json", 0, 3, "процедуру:Отсутствует результата процедуры синхронизации"),
        ("to_json(1 / (random() * 0)::int)", 0, 3, "процедуру:Ошибка выполнения процедуры синхронизации"),
    ], start=1):
        replace_function(own_database, "sync_global_conf(text, timestamp)", f"SELECT {result}")
        assert own_node.sync("stations") == status
        wait_for(lambda: own_node.gateway.log().count("(3 recs)") == 2 * runs, "the run's last line")
        assert staged(own_node) == rows and text in own_node.gateway.log()


def test_an_unforeseen_failure_still_sends_the_status_back(own_node, own_database, central, postgres):
    """The loader cannot get its connection, which no step expects. Nor can the write-back: only the log shows it."""
    with stalled(central), postgres.connect("postgres") as admin:
        assert own_node.request("stations").status_code == 200
        wait_for(lambda: "Шаг 2" in own_node.gateway.log(), "the central query")
        admin.execute(f'ALTER DATABASE "{own_database.name}" ALLOW_CONNECTIONS false')
        own_database.run("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity"
                         " WHERE datname = current_database() AND application_name = 'tvgate'")
    wait_for(lambda: '"status":0' in own_node.gateway.log().partition("set_syncstatus")[2], "the write-back")
    assert own_node.gateway.get("/ping/l3").status_code == 200


def test_a_stop_lets_the_run_finish(own_node, central):
    gateway = own_node.gateway
    with stalled(central):
        assert own_node.request("stations").status_code == 200
        gateway.process.send_signal(signal.SIGTERM)
        wait_for(lambda: not is_listening(gateway.port), "the gateway to stop listening")
    assert gateway.process.wait(60) == 0
    assert (own_node.status("stations")["status"], staged(own_node)) == (1, 0)
