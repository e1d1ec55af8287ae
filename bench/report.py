"""The lines in which `make bench` prints its figures."""


def line(what, figures, ratio, goal):
    """One row. Short columns line up, and two spaces at least part each column from the next, however long it is."""
    return f"{what:<44}  {figures:<44}  {ratio:6.2f}   goal: {goal}"
