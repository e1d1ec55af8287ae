"""Starting, signals, and a database that comes and goes."""

import json
import signal
import subprocess

import pytest

from sim.basics import is_listening, wait_for
from sim.gateway import SERVER
from support import Log, Probe, in_parallel

PROBE = "/api/_probe"


def status(gateway):
    return gateway.get("/status?__format=json").json()


def run_server(*arguments):
    return subprocess.run([SERVER, *arguments], capture_output=True, text=True, timeout=30)


def test_the_command_line():
    assert (run_server("--help").returncode, run_server().returncode) == (0, 1)
    assert "-c FILE" in run_server("--help").stdout


@pytest.mark.parametrize("text, complaint", [
    (None, "Не удалось прочитать файл конфигурации"),
    ('{"service": ', "Ошибка в формате файла конфигурации"),
    ('{"service": {"api": "fastcgi"}} // comments are allowed', "service.api"),
    ('{"service": {"port": 70000}}', "service.port"),
    ('{"logging": {"level": "loud"}}', "logging.level"),
    ('{"tvon": {"tls": {"ca_file": "/nowhere"}}}', "tvon.tls.ca_file"),
])
def test_a_bad_configuration_ends_with_a_clear_message(tmp_path, text, complaint):
    if text:
        (tmp_path / "tvgate.json").write_text(text)
    ended = run_server("-c", tmp_path / "tvgate.json")
    assert ended.returncode == 1
    assert complaint in ended.stderr.splitlines()[-1] and "critical [tvgate]" in ended.stderr


def test_a_port_in_use_ends_with_a_clear_message(tmp_path, peer):
    (tmp_path / "tvgate.json").write_text(json.dumps({"service": {"port": peer.port}}))
    ended = run_server("-c", tmp_path / "tvgate.json")
    assert ended.returncode == 1 and f"127.0.0.1:{peer.port}" in ended.stderr


def test_the_log_goes_where_and_from_the_level_that_is_set(own_gateway, database, tmp_path):
    file = tmp_path / "gateway.log"
    gateway = own_gateway(database, {"logging": {"level": "info", "stderr": False, "file": {"name": str(file)}}})
    gateway.get("/_init_")
    assert "info [tvgate/_init_] Проверка инициализации сервера (tvgate_server.cpp:" in file.read_text()
    assert " debug " not in file.read_text() and "Проверка" not in gateway.log()


@pytest.mark.concurrent
def test_a_stop_lets_work_finish_and_no_sighup_undoes_it(own_gateway, own_database):
    own_database.run("CREATE TABLE finished ()")
    gateway = own_gateway(own_database)
    with own_database.connect() as holder:
        holder.execute("BEGIN; LOCK finished")
        assert gateway.post(f"{PROBE}/tools/afterwards", json={"sql": "INSERT INTO finished DEFAULT VALUES"}).ok
        gateway.process.send_signal(signal.SIGPIPE)
        gateway.process.send_signal(signal.SIGTERM)
        wait_for(lambda: not is_listening(gateway.port), "the gateway to stop accepting")
        gateway.process.send_signal(signal.SIGHUP)
        assert "Остановка приложения по сигналу [ 15 ]" in gateway.log() and "Завершение" not in gateway.log()
        holder.execute("COMMIT")
    assert gateway.process.wait(timeout=30) == 0
    assert own_database.value("SELECT count(*) FROM finished") == 1
    assert "notice [tvgate] Завершение работы приложения" in gateway.log() and "Рестарт" not in gateway.log()


def test_sighup_reads_the_plugin_list_again(own_gateway, own_database):
    gateway = own_gateway(own_database)
    assert gateway.get(PROBE).status_code == 200
    own_database.run("UPDATE _plugins SET path = '/moved' WHERE api = 'PROBE'")
    log = Log(gateway)
    gateway.process.send_signal(signal.SIGHUP)
    log.wait_for("Запуск Сервера")
    gateway.wait_until_listening()
    assert (gateway.get(PROBE).status_code, gateway.get("/moved").status_code) == (404, 200)
    assert log.text.index("notice [tvgate] Перезапуск приложения") < log.text.index("warning [tvgate] Рестарт приложения")
    assert int(status(gateway)["uptime"].split()[-2]) >= 5, "a new root application does not reset the uptime"


def test_a_stop_during_the_restart_pause_is_not_lost(own_gateway, database):
    gateway = own_gateway(database)
    gateway.process.send_signal(signal.SIGHUP)
    Log(gateway, since=0).wait_for("Рестарт приложения")
    gateway.process.send_signal(signal.SIGINT)
    assert gateway.process.wait(timeout=30) == 0
    assert gateway.log().count("Запуск Сервера") == 1


@pytest.mark.concurrent
def test_a_server_that_started_before_its_database_recovers(own_gateway, restartable_database):
    restartable_database.server.stop()
    gateway = own_gateway(restartable_database)
    assert gateway.get("/ping/l3").status_code == 200 and gateway.get(PROBE).status_code == 500
    assert status(gateway).keys() == {"database", "uptime"} and not status(gateway)["database"]
    assert gateway.get("/status").text.count('<span class="err">ERROR</span>') == 2
    assert "Сервер готов к работе: без доступа к БД сервисы не доступны" in gateway.log()

    restartable_database.server.start()
    wait_for(lambda: gateway.get(PROBE).status_code == 200, "the plug-ins")
    assert {answer.status_code for answer in in_parallel(20, lambda: gateway.get(PROBE))} == {200}


def test_connections_are_reopened_after_a_database_restart(own_gateway, restartable_database):
    probe = Probe(own_gateway(restartable_database, {"tvon.backend.db_conn_poolsize": 2}))
    assert probe.runQuery(sql="SELECT 1").result == 1
    restartable_database.server.restart()
    assert [probe.runQuery(sql="SELECT 1").result for _ in range(3)] == [1, 1, 1]

    restartable_database.server.stop()
    assert "Ошибка подключения к БД :" in probe.runQueryJson(sql="SELECT 1").thrown
    assert (probe.runInsQuery(sql="SELECT 1").result, probe.getApiParams(key="any").result) == (0, 500)
    restartable_database.server.start()
    assert probe.runQuery(sql="SELECT 1").result == 1


@pytest.mark.concurrent
def test_a_full_database_makes_requests_wait_rather_than_fail(own_gateway, own_database):
    role = own_database.name
    own_database.run(f"CREATE ROLE {role} LOGIN CONNECTION LIMIT 1 PASSWORD '{own_database.server.password}';"
                     f"GRANT SELECT ON _plugins TO {role}")
    gateway = own_gateway(own_database, {"tvon.backend.dbuser": role, "tvon.backend.db_conn_poolsize": 0})
    results = in_parallel(12, lambda: Probe(gateway).runQuery(sql="SELECT pg_sleep(0.05)").result)
    assert results == [1] * 12
    assert "too many connections" in gateway.log()


def test_a_mute_database_host_costs_only_the_connect_timeout(own_gateway, database, mute_port):
    gateway = own_gateway(database, {"tvon.backend.dbport": mute_port, "tvon.backend.db_conn_timeout": 2})
    assert status(gateway)["database"] is False
