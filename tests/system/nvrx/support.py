def failure(answer):
    """The status, code and text of an error answer, which may hold nothing else."""
    assert answer.headers["Content-Type"] == "application/json"
    (name, error), = answer.json().items()
    assert name == "err" and list(error) == ["code", "msg"]
    return answer.status_code, error["code"], error["msg"]


def use_template(nvrx, sql):
    """Makes `sql` the template of all three handlers."""
    for name in ("prices", "change_price", "register_delivery"):
        (nvrx.templates / f"{name}.sql").write_bytes(sql.encode())


def station_requests(nvrx, shop, **members):
    """The answers of all three handlers to a request that goes to the station."""
    return [nvrx.dump(shop, members, fwd=1), nvrx.change_price(shop, **members), nvrx.register(shop, **members)]
