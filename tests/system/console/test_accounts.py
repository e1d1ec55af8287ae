"""Login, the token check, the profile and the user list."""

from sim.basics import new_secret, wait_for
from sim.console import ADMINISTRATOR, ConsoleUser
from support import includes

ROUTES = [("GET", path) for path in ("/systypes/services", "/profile", "/settings/users", "/order", "/azs/list",
                                     "/systypes/order/filters", "/systypes/azs/filters")] + \
         [("POST", path) for path in ("/profile", "/order", "/order/update", "/order/create", "/azs", "/azs/list",
                                      "/systypes/order/filters", "/systypes/azs/filters")]


def refusal(answer):
    assert answer.json()["err"] == answer.status_code
    return answer.status_code, answer.json()["msg"]


def test_the_open_pages(user):
    assert user.get("").text.endswith("<p> Плагин : DASHBOARD Версия : 1.0</p>\n<p> Описание : Web Console</p>\n</div>\n</body>\n</html>\n")
    assert user.get("/version").json() == {"apiVersion": "0.1.0"}


def test_login(user, database):
    site_map = user.log_in()
    assert site_map.json() == user.get("/systypes/services").json() and "$2" not in site_map.text
    wrong = (400, "Не найдент id  пользователя")
    for credentials, expected in [({"username": ""}, (400, "Имя пользователя не верно")),
                                  ({"password": ""}, (400, "Неверные данные аутентификации")),
                                  ({"password": new_secret()}, wrong), ({"username": "' OR true --"}, wrong)]:
        assert refusal(user.log_in(**credentials)) == expected
    assert [user.request("POST", "/auth", data=body).status_code for body in ("", "null")] == [500, 400]

    database.run("UPDATE _s_users SET enabled = false WHERE id = %s", user.id)
    assert (refusal(user.log_in()), refusal(user.log_in(password=new_secret()))) == ((400, "Пользователь деактивирован"), wrong)


def test_every_route_checks_the_token(user, database):
    database.run("UPDATE _s_users SET enabled = false WHERE id = %s", user.id)
    for method, path in ROUTES:
        assert refusal(user.request(method, path, "", json={})) == (401, "Запрос не авторизован"), path
        for header in (None, "Bearer", f"Bearer {new_secret()}' OR true --"):
            assert refusal(user.request(method, path, header, json={})) == (401, "Ошибка авторизации"), path


def test_a_user_changes_only_the_own_profile(user, new_user, database):
    other, password = new_user(), new_secret()
    assert refusal(user.post("/profile", {"user_id": other.id, "password": password})) == (400, "Не верные данные запроса")
    changed = user.post("/profile", {"user_id": user.id, "password": password, "email": "o'neil@example.org", "lang": ""})
    includes(changed.json(), username=user.username, email="o'neil@example.org", lang="ru")
    assert user.get("/profile").json() == {"data": changed.json(), "template": "profile"}
    assert (user.log_in().status_code, user.log_in(password=password).status_code) == (400, 200)
    assert password not in database.value("SELECT u::text FROM _s_users u WHERE id = %s", user.id)
    assert user.post("/profile", {"user_id": user.id, "username": other.username}).json()["errmsg"]
    assert user.request("POST", "/profile", "Bearer wrong", data="").status_code == 500


def test_a_new_password_is_hidden_only_once_it_is_stored(user, new_user, gateway):
    # A password that spells the name that the change asks for, which is taken: the change is refused, and the name
    # shows in the change that the database was given.
    taken = new_user(username=f"taken-name-{user.id}").username
    since = gateway.log_file.stat().st_size
    assert user.post("/profile", {"user_id": user.id, "username": taken, "password": taken}).json()["errmsg"]
    stored = f'"user_id":"{user.id}","username":"{taken}"'
    wait_for(lambda: stored in gateway.log(since), "the refused name in the log", seconds=10)


def test_the_user_list_is_the_administrators(user, new_user, gateway, database):
    group = f"group{user.id}"
    admin = new_user(ADMINISTRATOR, username=f"a{user.id}", group=group)
    retired = [ConsoleUser(gateway, username=f"{letter}{user.id}", group=group) for letter in "bcd"][-1]
    database.run("UPDATE _s_users SET enabled = false WHERE id = %s", retired.id)

    def listed(**params):
        return "".join(row["username"][0] for row in admin.get("/settings/users", {"groupfield": group, **params}).json()["data"]["rows"])

    assert [listed(), listed(desc=0), listed(limit=2, page=2), listed(enabled="no"), listed(rolefield=1),
            listed(datasearch="B"), listed(limit=0, page=-2)] == ["cba", "abc", "a", "d", "a", "b", "c"]
    assert "$2" not in admin.get("/settings/users").text
    assert refusal(user.get("/settings/users")) == (401, "Не достаточно прав")
    assert admin.post("/settings/users", {}).status_code == 404


def test_what_the_functions_of_another_database_get_and_give(own_gateway, own_database):
    for function in ("get_user_list", "get_order_list3", "get_azs_list", "get_order_filters", "get_azs_filters"):
        own_database.run(f"CREATE OR REPLACE FUNCTION {function}(request json) RETURNS json RETURN request")
    admin = ConsoleUser(own_gateway(own_database), ADMINISTRATOR)
    admin.log_in()

    def got(answer):
        return answer.json()["data"]

    hostile = "1; DROP TABLE orders"
    assert got(admin.get("/settings/users", {"fn": hostile, "limit": "20x"})) == {
        "filters": {"enabled": True}, "limit": 20, "page": 1, "sort": {"desc": True, "fn": "u.username"}}
    assert got(admin.get("/azs/list", {"sort[field]": "a.b.c", "sort[order]": "OFF", "page": 0, "filters[station]": 12})) == {
        "filters": {"station": "12"}, "limit": 100, "page": 1, "sort": {"field": "title", "order": False}}
    assert got(admin.post("/order", {"sort[field]": "o.price", "interval[endtime]": "", "limit": "20", "filters[trk]": [1],
                                     "filters[status]": "one", "interval": {"begtime": "nested"}})) == {
        "filters": {"trk": [1]}, "limit": 20, "page": 1, "sort": {"field": "o.price", "order": True}}
    default = got(admin.get("/order", {"sort[field]": hostile}))
    assert default["sort"]["field"] == "timereg" and default["interval"].keys() == {"endtime"}
    assert got(admin.post("/systypes/order/filters", {"interval": {"endtime": ""}, "filters": {"trk": 3, "status": []}})) == {"filters": {"trk": "3"}}
    assert (got(admin.post("/systypes/azs/filters", {})), got(admin.get("/systypes/azs/filters"))) == ({"filters": {"path": []}}, {})

    own_database.run("CREATE OR REPLACE FUNCTION get_user_list(request json) RETURNS json RETURN '7'::json")
    assert refusal(admin.get("/settings/users")) == (404, "Данные  отсутствуют")
    order = {"_id": "1", "id_tvon": 1, "company": "c", "status": "s", "payname": "p", "prodname": "f", "prodcode": 1,
             "paycode": 1, "station": "1", "price": 1, "timebeg": "t", "trk": 1, "summa": 1}
    for result, created, updated in [("NULL", {"err": 404, "msg": "Данные  отсутствуют"}, 404), ("""'{"err": 0}'""", {"err": 0}, 400)]:
        for function in ("order_create1", "order_update1"):
            own_database.run(f"CREATE OR REPLACE FUNCTION {function}(rec json, supplement json) RETURNS json RETURN {result}::json")
        assert admin.post("/order/create", order).json() == created
        assert refusal(admin.post("/order/update", order)) == (updated, "Данные обновления некорректны")
