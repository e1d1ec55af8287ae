"""A user of the web console, as a browser would act for one."""

import itertools

from .basics import new_secret
from .gateway import http

ADMINISTRATOR, OPERATOR = 1, 2

_user_numbers = itertools.count(1)


class ConsoleUser:
    def __init__(self, gateway, role=OPERATOR, username=None, group=None, password=None):
        """With a `password`, the user is one that the database has already."""
        self.mount = gateway.mount("DASHBOARD")
        self.username, self.password = username or f"user{next(_user_numbers)}", password or new_secret()
        if password:
            self.id = gateway.database.value("SELECT id FROM _s_users WHERE username = %s", self.username)
        else:
            self.id = gateway.database.value(
                "INSERT INTO _s_users (username, password_hash, id_rul_names, group_name)"
                " VALUES (%s, tvon.password_hash(%s), %s, %s) RETURNING id", self.username, self.password, role, group)
        self.token = None

    def log_in(self, **credentials):
        answer = http("POST", self.mount + "/auth", json={"username": self.username, "password": self.password, **credentials})
        self.token = answer.json().get("token", self.token)
        return answer

    def request(self, method, path, authorization=None, **arguments):
        header = f"Bearer {self.token}" if authorization is None else authorization
        return http(method, self.mount + path, headers={"Authorization": header}, **arguments)

    def get(self, path, params=None):
        return self.request("GET", path, params=params)

    def post(self, path, body):
        return self.request("POST", path, json=body)
