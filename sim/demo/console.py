"""An administrator of the web console."""

from ..console import ADMINISTRATOR, ConsoleUser


def present(stage):
    admin = ConsoleUser(stage.gateway, ADMINISTRATOR, "admin", password=stage.variables["CONSOLE_PASSWORD"])
    admin.log_in().raise_for_status()
    stage.say(f"\nThe console's administrator is {admin.username}, with the password {admin.password}. Try:")
    stage.suggest("the orders", f"{admin.mount}/order", "-H", f"Authorization: Bearer {admin.token}")
