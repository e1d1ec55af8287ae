"""`make run`: the whole stack on loopback, with demo data. Each partner has a module with a `present(stage)`."""
