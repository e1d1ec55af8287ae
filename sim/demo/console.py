"""An administrator of the web console."""

from ..console import ADMINISTRATOR, ConsoleUser


def present(stage):
    admin = ConsoleUser(stage.gateway, ADMINISTRATOR, "admin")
    admin.log_in().raise_for_status()
    stage.export(CONSOLE_PASSWORD=admin.password)
    stage.say(f"\nThe console's administrator is {admin.username}, with the password {admin.password}. Try:")
    stage.suggest("the orders", f"{admin.mount}/order", "-H", f"Authorization: Bearer {admin.token}")
