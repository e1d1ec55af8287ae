import pytest

from sim.console import OPERATOR, ConsoleUser


@pytest.fixture
def new_user(gateway, log):
    def logged_in(role=OPERATOR, **details):
        user = ConsoleUser(gateway, role, **details)
        user.log_in()
        log.forbid(user.token)
        return user
    return logged_in


@pytest.fixture
def user(new_user):
    return new_user()
