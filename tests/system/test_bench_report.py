"""How `make bench` prints its figures. Nothing is measured here."""

import ast
import re

import pytest

from bench.report import line
from sim.basics import PROJECT


def labels_and_goals():
    """Of every row that the benchmark prints."""
    tree = ast.parse((PROJECT / "bench/__main__.py").read_text())
    return [(call.args[0].value, call.args[3].value) for call in ast.walk(tree)
            if isinstance(call, ast.Call) and getattr(call.func, "id", None) == "report"]


@pytest.mark.parametrize("figures, ratio", [
    ("1,854 : 2,036 orders/s", 0.91), ("9" * 44, 1.0), ("123,456,789 : 987,654,321 requests/s with 32 workers", 1234.5)])
def test_two_spaces_at_least_part_the_columns_of_every_row(figures, ratio):
    rows = labels_and_goals()
    assert rows
    for what, goal in rows + [("a label longer than any that the benchmark prints so far", "none")]:
        assert re.split(" {2,}", line(what, figures, ratio, goal)) == [what, figures, f"{ratio:.2f}", f"goal: {goal}"]
