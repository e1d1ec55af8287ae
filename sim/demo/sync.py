"""A station that only the central database knows comes into the gateway."""

from ..central import Node


def present(stage):
    node = Node(stage.gateway, stage.company, stage.central)
    number = node.add_station()
    stage.export(NODE_KEY=stage.gateway.node_key, NODE_ROOT=stage.company.path)

    stage.say(f"\nThe sync imports station {number} from the central database:")
    for kind in ("products", "stations", "prices"):
        if node.sync(kind) != 1:
            raise RuntimeError(f"the sync of {kind} failed:\n{stage.gateway.log()[-2000:]}")
        stage.say(f"  /sync/{kind}: done")
    url = f"{stage.gateway.url}/sync/prices?key={stage.gateway.node_key}&root={stage.company.path}"
    stage.suggest("the prices once more", url, "-i")
