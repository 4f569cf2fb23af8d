"""What happens on the simulated floor: agents come and go, take the floor
and give it back, and now and then the user barges in. A scene is a list of
steps; the demo scene loops."""

AGENTS = ("api-refactor", "docs-writer", "test-runner")

# (seconds, holder or None, present agents, agents working, floor state)
# The floor state is "held" while an agent speaks, "free" when nobody does,
# "barge" while the user talks over the holder.
DEMO = (
    (4.0, None, AGENTS[:2], True, "free"),
    (5.5, AGENTS[0], AGENTS[:2], True, "held"),
    (3.0, None, AGENTS, True, "free"),
    (4.5, AGENTS[1], AGENTS, True, "held"),
    (14.0, AGENTS[1], AGENTS, True, "barge"),
    (6.0, None, AGENTS[1:], False, "free"),
    (4.0, AGENTS[2], AGENTS[1:], True, "held"),
)


def steps(scene):
    """The steps of a named scene: "demo", "free", "idle", "held:NAME" or
    "barge:NAME"."""
    if scene == "free":
        return ((3600.0, None, AGENTS[:2], True, "free"),)
    if scene == "idle":
        return ((3600.0, None, (), False, "free"),)
    for state in ("held", "barge"):
        if scene.startswith(state + ":"):
            name = scene[len(state) + 1:] or AGENTS[0]
            other = next(agent for agent in AGENTS if agent != name)
            return ((3600.0, name, (name, other), True, state),)
    return DEMO


class ScenePlayer:
    """Walks through a scene's steps as time passes."""

    def __init__(self, scene="demo"):
        self.scene = None
        self.select(scene)

    def select(self, scene):
        if scene == self.scene:
            return
        self.scene = scene
        self.steps = steps(scene)
        self.index = 0
        self.turns = 0
        self.left = self.steps[0][0]

    def advance(self, seconds):
        self.left -= seconds
        while self.left <= 0:
            self.index = (self.index + 1) % len(self.steps)
            self.turns += 1
            self.left += self.steps[self.index][0]

    def current(self):
        _, holder, present, working, floor = self.steps[self.index]
        return {"holder": holder, "present": list(present), "working": working, "floor": floor}
