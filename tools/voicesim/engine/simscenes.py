"""What happens on the simulated floor: agents come and go, take the floor
and give it back. A scene is a list of steps; the demo scene loops."""

AGENTS = ("api-refactor", "docs-writer", "test-runner")

# (seconds, holder or None, present agents, agents working)
DEMO = (
    (4.0, None, AGENTS[:2], True),
    (5.5, AGENTS[0], AGENTS[:2], True),
    (3.0, None, AGENTS, True),
    (4.5, AGENTS[1], AGENTS, True),
    (6.0, None, AGENTS[1:], False),
    (4.0, AGENTS[2], AGENTS[1:], True),
)


def steps(scene):
    """The steps of a named scene: "demo", "free", "idle" or "held:NAME"."""
    if scene == "free":
        return ((3600.0, None, AGENTS[:2], True),)
    if scene == "idle":
        return ((3600.0, None, (), False),)
    if scene.startswith("held:"):
        name = scene[len("held:"):] or AGENTS[0]
        return ((3600.0, name, (name,) + AGENTS[1:2], True),)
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
        self.left = self.steps[0][0]

    def advance(self, seconds):
        self.left -= seconds
        while self.left <= 0:
            self.index = (self.index + 1) % len(self.steps)
            self.left += self.steps[self.index][0]

    def current(self):
        _, holder, present, working = self.steps[self.index]
        return {"holder": holder, "present": list(present), "working": working}
